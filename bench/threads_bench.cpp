// Every job with one thread (QUORVALE_THREADS=1) against the default pool,
// in the same run, on the same files:
//   GIF export of 100 x 640 x 480 and of 30 x 1920 x 1080 frames (goal <= 0.6 x)
//   PNG index of 200 x 1920 x 1080 files                    (goal <= 0.6 x)
//   SER previews of 40 x 4096 x 3000 16-bit with denoise     (goal <= 0.7 x)
//   playback of 4096 x 3000 JPEGs at a 1 ms delay            (goal >= 1.6 x fps)
// Each job's output must be the same bytes and the same log lines either way.
// Playback runs in a window given one pool, then in a window given the other.
//
// Usage: threads_bench [work folder]   (default: a fresh temporary folder)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "../tests/support/ImageFiles.h"
#include "../tests/support/ScriptedDialogs.h"
#include "BenchSupport.h"
#include "app/SERFirstFramePlayer.h"
#include "gif/GifExport.h"
#include "index/IndexLoad.h"
#include "platform/FileSystem.h"
#include "ser/ConversionRun.h"

namespace fs = std::filesystem;
using namespace quorvale;
using namespace quorvale::bench;

namespace {

// `variants` distinct files, then hard links to them up to `count` names:
// many files at the cost of a few.
void Fill(const fs::path& dir, int count, int variants, const char* ext,
          const std::function<void(const std::string&, int)>& make) {
    fs::create_directories(dir);
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%03d.%s", i, ext);
        if (i < variants) {
            make((dir / name).string(), i);
        } else {
            char source[32];
            std::snprintf(source, sizeof source, "f%03d.%s", i % variants, ext);
            fs::create_hard_link(dir / source, dir / name);
        }
    }
}

struct Outcome {
    double seconds = 1e30;
    std::vector<std::string> lines;  // what the job told its caller
    std::string bytes;               // what it wrote
};

// Best of two runs: the first warms the page cache and the allocator.
Outcome Best(const std::function<Outcome()>& run) {
    Outcome best;
    for (int i = 0; i < 2; ++i) {
        Outcome o = run();
        if (o.seconds < best.seconds) best = std::move(o);
    }
    return best;
}

bool allSame = true, allMet = true;

void Report(const char* job, const Outcome& one, const Outcome& many, double goal) {
    const bool same = one.lines == many.lines && one.bytes == many.bytes;
    const double ratio = many.seconds / one.seconds;
    const bool met = ratio <= goal;
    allSame = allSame && same;
    allMet = allMet && met;
    std::printf("%-34s %9.3f %9.3f %7.2f x  (goal <= %.1f: %s)  same output: %s\n", job, one.seconds, many.seconds,
                ratio, goal, met ? "met" : "NOT met", same ? "yes" : "NO");
}

void GifJob(const fs::path& root, const char* name, int width, int height, int frames, Workers& one, Workers& many) {
    const fs::path dir = root / name;
    Fill(dir, frames, frames, "png",
         [&](const std::string& path, int i) { WritePng(path, PhotoLikeFrame(width, height, i)); });
    std::vector<ImageEntry> entries;
    for (int i = 0; i < frames; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "f%03d.png", i);
        entries.push_back({width, height, (dir / file).string()});
    }
    const auto run = [&](Workers& workers) {
        return Best([&] {
            const fs::path out = dir / "out";
            fs::remove_all(out);
            fs::create_directories(out);
            EntryListExport hooks(entries, out.string());
            const auto start = Clock::now();
            const auto written = ExportGif({}, hooks, SystemFileOps(), workers);
            return Outcome{Seconds(start), hooks.Lines, written ? ReadWholeFile(*written) : std::string()};
        });
    };
    const Outcome a = run(one), b = run(many);
    char label[64];
    std::snprintf(label, sizeof label, "GIF export %d x %dx%d", frames, width, height);
    Report(label, a, b, 0.6);
}

void IndexJob(const fs::path& root, Workers& one, Workers& many) {
    const fs::path dir = root / "png-index";
    Fill(dir, 200, 8, "png", [](const std::string& path, int i) { WritePng(path, PhotoLikeFrame(1920, 1080, i)); });
    const auto run = [&](Workers& workers) {
        return Best([&] {
            IndexInMemory hooks;
            const auto start = Clock::now();
            LoadIndex(dir.string(), "PNG", hooks, workers);
            const double seconds = Seconds(start);
            std::vector<std::string> entries;
            for (const ImageEntry& entry : hooks.Loaded.Entries) entries.push_back(entry.Text());
            return Outcome{seconds, entries, {}};
        });
    };
    const Outcome a = run(one), b = run(many);
    Report("PNG index 200 x 1920x1080", a, b, 0.6);
}

void PreviewJob(const fs::path& root, Workers& one, Workers& many) {
    const Dataset capture{"4096x3000 16-bit", 4096, 3000, 16, 1, 8};
    const auto run = [&](Workers& workers, const char* name) {
        const fs::path dir = root / name;
        Fill(dir, 40, 8, "ser", [&](const std::string& path, int i) {
            if (!WriteCapture(path, capture, i)) throw std::runtime_error("cannot write " + path);
        });
        return Best([&] {
            SerGeometryMemory geometry;
            LoggedConversion hooks(true);
            const auto start = Clock::now();
            RunConversion(dir.string(), geometry, hooks, SystemFileOps(), workers);
            Outcome o{Seconds(start), {}, {}};
            // The same lines but for the folder, which differs.
            for (std::string line : hooks.Lines) {
                if (const auto at = line.find(dir.string()); at != std::string::npos)
                    line.replace(at, dir.string().size(), "DIR");
                o.lines.push_back(line);
            }
            // In the order of their numbers: the time part of the names
            // differs between the two folders.
            std::vector<std::string> previews;
            for (const std::string& file : ListFolder(dir.string()))
                if (file.rfind("SER-Time=", 0) == 0) previews.push_back(file);
            std::sort(previews.begin(), previews.end(), [](const std::string& a, const std::string& b) {
                return a.substr(a.find("-N")) < b.substr(b.find("-N"));
            });
            for (const std::string& file : previews) o.bytes += ReadWholeFile((dir / file).string());
            return o;
        });
    };
    const Outcome a = run(one, "ser-one"), b = run(many, "ser-many");
    Report("SER previews 40 x 4096x3000 denoise", a, b, 0.7);
}

// Plays `folder` in a window on `workers` for five seconds; the frames per
// second.
double PlaybackFps(const std::string& folder, Workers& workers) {
    auto dialogs = std::make_unique<ScriptedDialogs>();
    dialogs->folderAnswers.push_back(QString::fromStdString(folder));
    TSERFirstFramePlayer window(std::move(dialogs), workers);
    window.resize(1042, 793);
    window.show();
    window.EditDelay->setText("1");
    window.BtnPlay->click();
    int frames = 0;
    int last = window.Playback().CurrentIndex();
    QObject::connect(window.TimerPlayback, &QTimer::timeout, [&] {
        if (window.Playback().CurrentIndex() != last) ++frames;
        last = window.Playback().CurrentIndex();
    });
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    window.TimerPlayback->stop();
    return frames * 1000.0 / double(clock.elapsed());
}

void PlaybackJob(const fs::path& root, Workers& oneThread, Workers& pool) {
    const fs::path dir = root / "playback";
    Fill(dir, 24, 6, "jpg",
         [](const std::string& path, int i) { fixtures::WriteJpeg(path, PhotoLikeFrame(4096, 3000, i), {90}); });
    const double one = PlaybackFps(dir.string(), oneThread);
    const double many = PlaybackFps(dir.string(), pool);
    const bool met = one > 0 && many / one >= 1.6;
    allMet = allMet && met;
    std::printf("%-34s %5.1f fps %5.1f fps %7.2f x  (goal >= 1.6: %s)\n", "playback 4096x3000 JPEG, delay 1", one, many,
                one > 0 ? many / one : 0.0, met ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        const WorkFolder work(argc, argv);
        const fs::path root = work.Path();
        Workers one(1);
        Workers many(Workers::ThreadsFromEnvironment());
        std::printf("Each job with 1 thread and with the default of %d (seconds, best of two; ratio default / 1)\n",
                    many.Threads());
        std::printf("%-34s %9s %9s %9s\n", "job", "1 thread", "default", "ratio");
        GifJob(root, "gif-vga", 640, 480, 100, one, many);
        GifJob(root, "gif-hd", 1920, 1080, 30, one, many);
        IndexJob(root, one, many);
        PreviewJob(root, one, many);
        PlaybackJob(root, one, many);
        std::printf("Outputs and log lines identical in both modes: %s; goals: %s\n", allSame ? "yes" : "NO",
                    allMet ? "all met" : "NOT all met");
        return allSame ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "threads_bench: %s\n", e.what());
        return 1;
    }
}
