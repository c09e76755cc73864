// Player benchmark.
//
// 1. Indexing: LoadImageGroups over 200 JPEGs and 200 PNGs of 1920 x 1080,
//    against full decodes of the same JPEGs by libjpeg-turbo's djpeg (one
//    process per file, output discarded). Goal: JPEG index time at most
//    0.4 x the djpeg time. The in-process full decode is printed too, as the
//    stricter comparison.
// 2. Playback: frames per second at a frame delay of 1 ms through the real
//    playback timer, display and repaint. Goal: at least
//    0.8 x 1000 / max(10, d + 1), d = milliseconds to decode one frame alone.
//
// Fixtures are made in the folder named on the command line, or in a
// temporary one removed afterwards.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "../tests/support/ScriptedDialogs.h"
#include "BenchSupport.h"
#include "app/ActivityLog.h"
#include "app/ImageView.h"
#include "app/SERFirstFramePlayer.h"
#include "index/IndexLoad.h"
#include "platform/ImageDecoder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace quorvale;
using bench::Clock;
using bench::Seconds;

constexpr int kFiles = 200;
constexpr int kVariants = 8;  // distinct pictures, copied round to kFiles files
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A picture with smooth structure and sensor-like noise, so the entropy-coded
// data is about as dense as a real capture's.
TBitmap32 NoisyPicture(int variant) {
    TBitmap32 bitmap = fixtures::PatternBitmap(kWidth, kHeight);
    std::mt19937 random(unsigned(variant) * 7919u + 1u);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int y = 0; y < kHeight; ++y) {
        TColor32* row = bitmap.ScanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            auto jitter = [&](int c) { return std::uint8_t(std::clamp(c + noise(random) + variant * 3, 0, 255)); };
            row[x] =
                Color32(jitter(RedComponent(row[x])), jitter(GreenComponent(row[x])), jitter(BlueComponent(row[x])));
        }
    }
    return bitmap;
}

std::string FileName(int i, const char* ext) {
    char name[32];
    std::snprintf(name, sizeof name, "frame%03d.%s", i, ext);
    return name;
}

void MakeFolder(const fs::path& folder, const char* ext, bool png) {
    fs::create_directories(folder);
    for (int v = 0; v < kVariants; ++v) {
        const std::string first = (folder / FileName(v, ext)).string();
        if (png)
            fixtures::WritePng(first, NoisyPicture(v));
        else
            fixtures::WriteJpeg(first, NoisyPicture(v), {85});
    }
    for (int i = kVariants; i < kFiles; ++i)
        fs::copy_file(folder / FileName(i % kVariants, ext), folder / FileName(i, ext));
}

bool RunDjpeg(const std::string& path) {
    const char* argv[] = {"djpeg", "-outfile", "/dev/null", path.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "djpeg", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double TimeIndex(const fs::path& folder, const char* ext, Workers& workers) {
    IndexInMemory hooks;
    const auto start = Clock::now();
    LoadIndex(folder.string(), ext, hooks, workers);
    const double seconds = Seconds(start);
    if (hooks.Loaded.Entries.size() != std::size_t(kFiles)) {
        std::fprintf(stderr, "index of %s holds %zu entries\n", ext, hooks.Loaded.Entries.size());
        std::exit(1);
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Workers workers(Workers::ThreadsFromEnvironment());

    const bench::WorkFolder work(argc, argv);
    const fs::path root = work.Path();
    const fs::path jpegs = root / "jpeg";
    const fs::path pngs = root / "png";
    std::printf("making %d JPEGs and %d PNGs of %dx%d ...\n", kFiles, kFiles, kWidth, kHeight);
    MakeFolder(jpegs, "jpg", false);
    MakeFolder(pngs, "png", true);

    auto dialogs = std::make_unique<ScriptedDialogs>();
    dialogs->folderAnswers.push_back(QString::fromStdString(jpegs.string()));
    TSERFirstFramePlayer window(std::move(dialogs), workers);
    window.TimerPlayback->stop();

    // Warm the page cache so every contender reads from memory.
    for (int i = 0; i < kFiles; ++i) (void)quorvale::testing::ReadWholeFile((jpegs / FileName(i, "jpg")).string());

    const double indexJpeg = TimeIndex(jpegs, "JPG", workers);
    const double indexPng = TimeIndex(pngs, "PNG", workers);

    auto start = Clock::now();
    for (int i = 0; i < kFiles; ++i)
        if (!RunDjpeg((jpegs / FileName(i, "jpg")).string())) {
            std::fprintf(stderr, "djpeg failed\n");
            return 1;
        }
    const double djpeg = Seconds(start);

    start = Clock::now();
    for (int i = 0; i < kFiles; ++i) (void)LoadImageByExtension((jpegs / FileName(i, "jpg")).string());
    const double fullDecode = Seconds(start);
    const double decodeMs = fullDecode * 1000.0 / kFiles;

    std::printf("index %d JPEGs:            %7.3f s\n", kFiles, indexJpeg);
    std::printf("index %d PNGs:             %7.3f s\n", kFiles, indexPng);
    std::printf("djpeg full decodes:         %7.3f s\n", djpeg);
    std::printf("in-process full decodes:    %7.3f s (d = %.2f ms per frame)\n", fullDecode, decodeMs);
    std::printf("ratio index / djpeg:        %7.3f (goal <= 0.4) %s\n", indexJpeg / djpeg,
                indexJpeg / djpeg <= 0.4 ? "OK" : "MISSED");
    std::printf("ratio index / in-process:   %7.3f\n", indexJpeg / fullDecode);

    // Playback of the JPEG folder through the play command, the real timer
    // and the window's repaints.
    window.resize(1042, 793);
    window.show();
    window.EditDelay->setText("1");
    window.BtnPlay->click();
    window.TimerPlayback->stop();

    // Where a frame's time goes: the display call alone (decode, panels, the
    // 1 ms wait, the log line), then one synchronous repaint of the whole view
    // with its scroll bars (playback repaints only the image area).
    constexpr int kSample = 50;
    start = Clock::now();
    for (int i = 0; i < kSample; ++i) window.BtnForwardClick();
    const double displayMs = Seconds(start) * 1000.0 / kSample;
    start = Clock::now();
    for (int i = 0; i < kSample; ++i) window.ImgView321->repaint();
    const double paintMs = Seconds(start) * 1000.0 / kSample;
    std::printf("one display call:           %7.2f ms; whole view repaint: %.2f ms\n", displayMs, paintMs);

    window.TimerPlayback->start();
    int frames = 0;
    int lastIndex = window.Playback().CurrentIndex();
    QObject::connect(window.TimerPlayback, &QTimer::timeout, [&] {
        // Runs after the window's own handler: count frames actually shown.
        if (window.Playback().CurrentIndex() != lastIndex) ++frames;
        lastIndex = window.Playback().CurrentIndex();
    });
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000) app.processEvents(QEventLoop::AllEvents, 50);
    window.TimerPlayback->stop();
    const double fps = frames * 1000.0 / double(clock.elapsed());
    const double goal = 0.8 * 1000.0 / std::max(10.0, decodeMs + 1.0);
    std::printf("playback at 1 ms delay:     %7.1f fps (goal >= %.1f) %s\n", fps, goal, fps >= goal ? "OK" : "MISSED");
    return 0;
}
