// Animated GIF export against ffmpeg on planetary frames, in one run.
//
// Two sets of JPEG frames, as a folder of previews gives them: 100 of
// 640 x 480 and 60 of 1920 x 1080, a banded, limb-darkened planet drifting
// across a dark sky, blurred by seeing, with sensor noise. Each way turns a
// whole set into one animated GIF:
//   ours            quorvale-cli gif (octree palette per frame, Floyd-Steinberg)
//   ours --quality  quorvale-cli gif --quality
//   ours before     an earlier quorvale-cli gif, when --before names one
//   ffmpeg 2-pass   palettegen (one palette for all frames) into a PNG, then
//                   paletteuse with it: two runs, each decoding every frame
//   ffmpeg 1/frame  palettegen=stats_mode=single + paletteuse=new=1: a palette
//                   per frame, in one run
// (ffmpeg dithers with Floyd-Steinberg as we do.) Each is run as a process of
// its own, with one thread (QUORVALE_THREADS=1; ffmpeg -threads 1
// -filter_threads 1) and with the default threads, best of --runs runs.
// Printed: elapsed and processor time, file size, PSNR of the decoded
// animation against the frames as libjpeg decodes them (and, for ffmpeg, as
// ffmpeg itself decodes them: its JPEG decoder and colour conversion differ
// by a level here and there, which costs it PSNR that its palette is not to
// blame for), and the peak resident memory of each run (MB of 10^6 bytes,
// the larger of the two passes for ffmpeg 2-pass).
//
// Goals, checked at the end: --quality at or above ffmpeg 1/frame's PSNR
// (the higher of its two) and at or below its size at 1920 x 1080;
// one-thread processor times of both our modes at most 0.8 x ffmpeg
// 2-pass's; the default pool's peak memory against each of ffmpeg's forms
// at 1920 x 1080.
//
// Usage: gif_bench [--cli PATH] [--before PATH] [--runs N] [--no-quality] [work folder]
//   --cli         the quorvale-cli to measure (default: the one built with this)
//   --before      an earlier quorvale-cli, whose default export is measured too
//                 ("ours before"), for a table of before and after in one run
//   --runs        runs per measurement, the best kept (default 3)
//   --no-quality  for a quorvale-cli without --quality
// The work folder defaults to a fresh folder under the system's temporary
// folder, removed at the end; a folder given keeps its frames for next time.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gif_lib.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../tests/support/PlanetScene.h"
#include "BenchSupport.h"
#include "platform/FileWriter.h"
#include "platform/ImageDecoder.h"
#include "platform/JpegEncoder.h"
#include "platform/Workers.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace quorvale;
using namespace quorvale::bench;

namespace {

// ---- The frames ------------------------------------------------------------

// The planet in colour: each channel its own scene, the belts deeper in blue
// than in red, so that they come out brown on cream zones. Rendered once
// (noise-free, blurred), then each frame drifts, flickers and gets noise.
struct ColourPlanet {
    int width, height;
    std::vector<double> channel[3];
};

ColourPlanet RenderPlanet(int width, int height) {
    ColourPlanet planet{width, height, {}};
    const double disc[3] = {238, 226, 204}, bands[3] = {0.26, 0.40, 0.55}, sky[3] = {7, 8, 12};
    for (int c = 0; c < 3; ++c) {
        testing::PlanetScene s;
        s.Width = width;
        s.Height = height;
        s.CentreX = width * 0.45;
        s.CentreY = height * 0.5;
        s.Radius = 0.3 * std::min(width, height);
        s.Sky = sky[c];
        s.Disc = disc[c];
        s.Bands = bands[c];
        s.BlurSigma = std::max(1.0, height / 360.0);
        planet.channel[c] = testing::RenderScene(s);
    }
    return planet;
}

TBitmap32 PlanetFrame(const ColourPlanet& planet, int frame) {
    const int w = planet.width, h = planet.height;
    TBitmap32 out(w, h);
    std::mt19937 rng(unsigned(frame * 7919 + w));
    std::normal_distribution<double> noise(0.0, 1.2);
    // Drift of a badly aligned mount, seeing's wobble, a little flicker.
    const double scale = h / 480.0;
    const double dx = scale * (0.35 * frame + 1.5 * std::sin(frame * 0.7));
    const double dy = scale * (0.15 * frame + 1.0 * std::cos(frame * 1.3));
    const double gain = 1.0 + 0.02 * std::sin(frame * 0.9);
    const auto at = [&](int c, int x, int y) {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return planet.channel[c][std::size_t(y) * std::size_t(w) + std::size_t(x)];
    };
    for (int y = 0; y < h; ++y) {
        TColor32* row = out.ScanLine(y);
        const double sy = y - dy;
        const int y0 = int(std::floor(sy));
        const double fy = sy - y0;
        for (int x = 0; x < w; ++x) {
            const double sx = x - dx;
            const int x0 = int(std::floor(sx));
            const double fx = sx - x0;
            std::uint8_t v[3];
            for (int c = 0; c < 3; ++c) {
                const double top = at(c, x0, y0) * (1 - fx) + at(c, x0 + 1, y0) * fx;
                const double bottom = at(c, x0, y0 + 1) * (1 - fx) + at(c, x0 + 1, y0 + 1) * fx;
                const double value = (top * (1 - fy) + bottom * fy) * gain + noise(rng);
                v[c] = std::uint8_t(std::clamp(std::lround(value), 0L, 255L));
            }
            row[x] = Color32(v[0], v[1], v[2]);
        }
    }
    return out;
}

std::string FrameName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%03d.jpg", i);
    return name;
}

// The set's JPEG files, made unless a folder kept from a run before has them.
std::vector<std::string> MakeFrames(const fs::path& dir, int width, int height, int frames) {
    fs::create_directories(dir);
    std::vector<std::string> paths;
    std::optional<ColourPlanet> planet;
    for (int i = 0; i < frames; ++i) {
        paths.push_back((dir / FrameName(i)).string());
        if (fs::exists(paths.back())) continue;
        if (!planet) planet = RenderPlanet(width, height);
        WriteJpegFile(PlanetFrame(*planet, i), paths.back());
    }
    return paths;
}

// ---- Measuring -------------------------------------------------------------

struct RGB {
    std::vector<std::uint8_t> bytes;  // 3 per pixel, rows from the top
};

// Decodes an animated GIF frame by frame onto its logical screen (frame
// offsets, transparency and disposal honoured, since ffmpeg writes only the
// changed part of each frame) and calls `onFrame` with each composed frame.
int ForEachComposedFrame(const std::string& path,
                         const std::function<void(int, const std::vector<std::uint8_t>&, int)>& onFrame) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) throw std::runtime_error("cannot open " + path);
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        throw std::runtime_error("cannot decode " + path);
    }
    const int sw = gif->SWidth, sh = gif->SHeight;
    std::vector<std::uint8_t> canvas(std::size_t(sw) * std::size_t(sh) * 3, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& img = gif->SavedImages[i];
        GraphicsControlBlock gcb{};
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &gcb);
        const ColorMapObject* map = img.ImageDesc.ColorMap ? img.ImageDesc.ColorMap : gif->SColorMap;
        const GifImageDesc& d = img.ImageDesc;
        std::vector<std::uint8_t> before;
        if (gcb.DisposalMode == DISPOSE_PREVIOUS) before = canvas;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int px = d.Left + x, py = d.Top + y;
                if (px >= sw || py >= sh) continue;
                const int index = img.RasterBits[std::size_t(y) * std::size_t(d.Width) + std::size_t(x)];
                if (index == gcb.TransparentColor || !map || index >= map->ColorCount) continue;
                std::uint8_t* p = &canvas[(std::size_t(py) * std::size_t(sw) + std::size_t(px)) * 3];
                p[0] = map->Colors[index].Red;
                p[1] = map->Colors[index].Green;
                p[2] = map->Colors[index].Blue;
            }
        onFrame(i, canvas, sw);
        if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = d.Top; y < std::min(sh, d.Top + d.Height); ++y)
                for (int x = d.Left; x < std::min(sw, d.Left + d.Width); ++x)
                    for (int c = 0; c < 3; ++c)
                        canvas[(std::size_t(y) * std::size_t(sw) + std::size_t(x)) * 3 + std::size_t(c)] = 0;
        } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
            canvas = std::move(before);
        }
    }
    const int count = gif->ImageCount;
    DGifCloseFile(gif, &error);
    return count;
}

// The sources as one decoder gives them: `source(i)` is frame i's pixels,
// three bytes each, `width` to a row.
using SourceFrames = std::function<RGB(int)>;

// PSNR over all frames and channels; a frame count unlike the sources' makes
// the result meaningless and is reported.
double Psnr(const std::string& gifPath, int frames, int width, int height, const SourceFrames& source) {
    double squared = 0, samples = 0;
    const int count = ForEachComposedFrame(gifPath, [&](int i, const std::vector<std::uint8_t>& canvas, int sw) {
        if (i >= frames) return;
        const RGB src = source(i);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* s = &src.bytes[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
                const std::uint8_t* p = &canvas[(std::size_t(y) * std::size_t(sw) + std::size_t(x)) * 3];
                for (int c = 0; c < 3; ++c) {
                    const double d = double(p[c]) - double(s[c]);
                    squared += d * d;
                }
                samples += 3;
            }
    });
    if (count != frames) std::cout << "    (" << gifPath << ": " << count << " frames for " << frames << " sources)\n";
    if (samples == 0) return 0;
    const double mse = squared / samples;
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

RGB LibjpegFrame(const std::string& path) {
    const TBitmap32 b = LoadImageFromFile(path);
    RGB out;
    out.bytes.reserve(b.PixelCount() * 3);
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const TColor32 c = b.ScanLine(y)[x];
            out.bytes.insert(out.bytes.end(), {RedComponent(c), GreenComponent(c), BlueComponent(c)});
        }
    return out;
}

struct Measured {
    bool ok = false;
    double wall = 0, cpu = 0;  // seconds
    double peakMb = 0;
};

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Runs `args` with the environment `envp`, its output to /dev/null, and
// measures it: elapsed and processor time of all its threads, peak resident
// memory.
Measured Measure(std::vector<std::string> args, char** envp) {
    std::vector<char*> argv = Pointers(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Measured m;
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return m;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return m;
    m.wall = Seconds(start);
    const auto sec = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    m.cpu = sec(usage.ru_utime) + sec(usage.ru_stime);
    m.peakMb = double(usage.ru_maxrss) * 1024.0 / 1e6;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

// Runs `args` with `environment` added and measures it, through a fresh
// copy of this program (`--measure`): the kernel counts the memory of the
// process that starts a program into the program's peak, and this one holds
// decoded frames by then; the copy holds almost nothing.
Measured RunChild(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
    std::vector<std::string> env(environment);
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const bool replaced = std::any_of(environment.begin(), environment.end(), [&](const std::string& mine) {
            return entry.compare(0, mine.find('=') + 1, mine, 0, mine.find('=') + 1) == 0;
        });
        if (!replaced) env.push_back(entry);
    }
    std::vector<std::string> helper = {fs::read_symlink("/proc/self/exe").string(), "--measure"};
    helper.insert(helper.end(), args.begin(), args.end());
    std::vector<char*> argv = Pointers(helper), envp = Pointers(env);
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string report;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) report.append(buffer, std::size_t(n));
    close(out[0]);
    Measured m;
    if (spawned != 0) return m;
    int status = 0;
    waitpid(pid, &status, 0);
    int ok = 0;
    if (std::sscanf(report.c_str(), "%d %lf %lf %lf", &ok, &m.wall, &m.cpu, &m.peakMb) != 4) return {};
    m.ok = ok != 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

// Several commands one after the other as one job (ffmpeg's two passes):
// times add up, the peak is the larger.
Measured RunJob(const std::vector<std::vector<std::string>>& commands, const std::vector<std::string>& environment) {
    Measured total;
    total.ok = true;
    for (const auto& command : commands) {
        const Measured m = RunChild(command, environment);
        total.ok = total.ok && m.ok;
        total.wall += m.wall;
        total.cpu += m.cpu;
        total.peakMb = std::max(total.peakMb, m.peakMb);
    }
    return total;
}

Measured Best(int runs, const std::function<Measured()>& run) {
    Measured best;
    for (int i = 0; i < runs; ++i) {
        const Measured m = run();
        if (!m.ok) return m;
        if (!best.ok) {
            best = m;
            continue;
        }
        best.wall = std::min(best.wall, m.wall);
        best.cpu = std::min(best.cpu, m.cpu);
        best.peakMb = std::min(best.peakMb, m.peakMb);
    }
    return best;
}

struct Row {
    std::string name;
    Measured one, many;  // QUORVALE_THREADS=1 (ffmpeg -threads 1), and the default
    std::uintmax_t bytes = 0;
    double psnr = 0, psnrOwnDecode = -1;
};

struct Options {
    std::string cli = QUORVALE_CLI_PATH;
    std::string before;  // an earlier quorvale-cli, measured in the same run
    int runs = 3;
    bool quality = true;
};

bool HaveFfmpeg() {
    return std::system("ffmpeg -version >/dev/null 2>&1") == 0;
}

// ffmpeg's own decode of the sources, as 24-bit RGB, for its second PSNR.
SourceFrames FfmpegDecode(const fs::path& dir, const fs::path& raw, int width, int height) {
    const std::string command = "ffmpeg -y -loglevel error -i '" + (dir / "f%03d.jpg").string() +
                                "' -f rawvideo -pix_fmt rgb24 '" + raw.string() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg could not decode the sources");
    return [raw, width, height](int i) {
        const std::size_t size = std::size_t(width) * std::size_t(height) * 3;
        RGB out;
        out.bytes.resize(size);
        std::ifstream in(raw, std::ios::binary);
        in.seekg(std::streamoff(size * std::size_t(i)));
        if (!in.read(reinterpret_cast<char*>(out.bytes.data()), std::streamsize(size)))
            throw std::runtime_error("ffmpeg's decode is short of frame " + std::to_string(i));
        return out;
    };
}

std::vector<Row> RunSet(const fs::path& root, const std::string& name, int width, int height, int frames,
                        const Options& options) {
    const fs::path dir = root / name;
    const auto genStart = Clock::now();
    const std::vector<std::string> jpegs = MakeFrames(dir, width, height, frames);
    std::cout << "\n== " << frames << " JPEG frames of " << width << " x " << height << " (ready in "
              << Seconds(genStart) << " s)\n";
    std::cout.flush();
    const SourceFrames libjpeg = [&jpegs](int i) { return LibjpegFrame(jpegs[std::size_t(i)]); };
    const std::vector<std::string> one = {"QUORVALE_THREADS=1"};
    std::vector<Row> rows;

    // Ours: the command line as a user runs it, indexing included.
    const auto ours = [&](const std::string& label, const std::string& cli, std::vector<std::string> extra) {
        const fs::path out = root / (name + "_" + label);
        Row row;
        row.name = label;
        std::vector<std::string> command = {cli, "gif"};
        command.insert(command.end(), extra.begin(), extra.end());
        command.insert(command.end(), {"-o", out.string(), dir.string()});
        const auto run = [&](const std::vector<std::string>& env) {
            fs::remove_all(out);
            fs::create_directories(out);
            return RunChild(command, env);
        };
        row.one = Best(options.runs, [&] { return run(one); });
        row.many = Best(options.runs, [&] { return run({"QUORVALE_THREADS="}); });
        const fs::path gif = out / "Animation_100~.gif";
        if (row.many.ok && fs::exists(gif)) {
            row.bytes = fs::file_size(gif);
            row.psnr = Psnr(gif.string(), frames, width, height, libjpeg);
        } else {
            row.many.ok = false;
        }
        rows.push_back(row);
    };
    if (!options.before.empty()) ours("ours before", options.before, {});
    ours("ours", options.cli, {});
    if (options.quality) ours("ours --quality", options.cli, {"--quality"});

    if (!HaveFfmpeg()) {
        std::cout << "  ffmpeg not found: skipped\n";
        return rows;
    }
    const SourceFrames ffmpegOwn = FfmpegDecode(dir, root / (name + "_ffmpeg.rgb"), width, height);
    const std::string input = (dir / "f%03d.jpg").string();
    const auto ffmpeg = [&](const std::string& label, const std::vector<std::vector<std::string>>& job,
                            const std::string& gif) {
        Row row;
        row.name = label;
        // -threads before -i for the decoder, after it for the encoder.
        std::vector<std::vector<std::string>> single = job;
        for (auto& command : single) {
            command.insert(command.begin() + 1, {"-threads", "1", "-filter_threads", "1"});
            command.insert(command.end() - 1, {"-threads", "1"});
        }
        row.one = Best(options.runs, [&] { return RunJob(single, {}); });
        row.many = Best(options.runs, [&] { return RunJob(job, {}); });
        if (row.many.ok) {
            row.bytes = fs::file_size(gif);
            row.psnr = Psnr(gif, frames, width, height, libjpeg);
            row.psnrOwnDecode = Psnr(gif, frames, width, height, ffmpegOwn);
        }
        rows.push_back(row);
    };
    const std::string palette = (root / (name + "_palette.png")).string();
    const std::string twoPass = (root / (name + "_ffmpeg2pass.gif")).string();
    ffmpeg("ffmpeg 2-pass",
           {{"ffmpeg", "-y", "-loglevel", "error", "-i", input, "-vf", "palettegen", palette},
            {"ffmpeg", "-y", "-loglevel", "error", "-i", input, "-i", palette, "-lavfi",
             "paletteuse=dither=floyd_steinberg", twoPass}},
           twoPass);
    const std::string perFrame = (root / (name + "_ffmpeg1frame.gif")).string();
    ffmpeg("ffmpeg 1/frame",
           {{"ffmpeg", "-y", "-loglevel", "error", "-i", input, "-lavfi",
             "split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1:dither=floyd_steinberg", perFrame}},
           perFrame);
    return rows;
}

void Print(const std::vector<Row>& rows) {
    std::printf("  %-15s %17s %17s %8s %12s %11s %9s %9s\n", "", "1 thread", "default threads", "", "", "PSNR (dB)",
                "peak MB", "peak MB");
    std::printf("  %-15s %8s %8s %8s %8s %8s %12s %11s %9s %9s\n", "way", "wall s", "cpu s", "wall s", "cpu s", "ratio",
                "size (B)", "libjpeg/own", "1 thread", "default");
    const Row* reference = nullptr;
    for (const Row& r : rows)
        if (r.name == "ffmpeg 2-pass" && r.one.ok) reference = &r;
    for (const Row& r : rows) {
        if (!r.one.ok || !r.many.ok) {
            std::printf("  %-15s failed\n", r.name.c_str());
            continue;
        }
        char ratio[16] = "-";
        if (reference) std::snprintf(ratio, sizeof ratio, "%.2f", r.one.cpu / reference->one.cpu);
        char psnr[32];
        if (r.psnrOwnDecode >= 0)
            std::snprintf(psnr, sizeof psnr, "%.2f/%.2f", r.psnr, r.psnrOwnDecode);
        else
            std::snprintf(psnr, sizeof psnr, "%.2f", r.psnr);
        std::printf("  %-15s %8.2f %8.2f %8.2f %8.2f %8s %12ju %11s %9.0f %9.0f\n", r.name.c_str(), r.one.wall,
                    r.one.cpu, r.many.wall, r.many.cpu, ratio, r.bytes, psnr, r.one.peakMb, r.many.peakMb);
    }
    std::cout << "  (ratio: one-thread processor time against ffmpeg 2-pass's)\n";
    std::cout.flush();
}

const Row* Find(const std::vector<Row>& rows, const std::string& name) {
    for (const Row& r : rows)
        if (r.name == name && r.one.ok && r.many.ok) return &r;
    return nullptr;
}

void Goal(const char* what, bool met) {
    std::printf("  %-78s %s\n", what, met ? "met" : "NOT met");
}

std::string Fixed(double v, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

void CheckGoals(const std::vector<Row>& vga, const std::vector<Row>& hd) {
    std::cout << "\nGoals:\n";
    for (const auto* set : {&vga, &hd}) {
        const std::string size = set == &hd ? "1920 x 1080" : "640 x 480";
        const Row* ref = Find(*set, "ffmpeg 2-pass");
        for (const char* mode : {"ours", "ours --quality"}) {
            const Row* r = Find(*set, mode);
            if (!r || !ref) continue;
            Goal((size + ", " + mode + ": one thread <= 0.8 x ffmpeg 2-pass (" + Fixed(r->one.cpu / ref->one.cpu, 2) +
                  ")")
                     .c_str(),
                 r->one.cpu <= 0.8 * ref->one.cpu);
        }
    }
    const Row* quality = Find(hd, "ours --quality");
    const Row* perFrame = Find(hd, "ffmpeg 1/frame");
    const Row* twoPass = Find(hd, "ffmpeg 2-pass");
    const Row* ours = Find(hd, "ours");
    if (quality && perFrame) {
        // Each against its own decoder's frames (ours is libjpeg), and both
        // against libjpeg's: the higher of ffmpeg's two.
        const double best = std::max(perFrame->psnr, perFrame->psnrOwnDecode);
        Goal(("1920 x 1080, --quality: PSNR >= ffmpeg 1/frame's (" + Fixed(quality->psnr, 2) + " / " + Fixed(best, 2) +
              ")")
                 .c_str(),
             quality->psnr >= best);
        Goal(("1920 x 1080, --quality: size <= ffmpeg 1/frame's (" +
              Fixed(double(quality->bytes) / double(perFrame->bytes), 3) + ")")
                 .c_str(),
             quality->bytes <= perFrame->bytes);
    }
    for (const Row* r : {ours, quality}) {
        if (!r || !perFrame || !twoPass) continue;
        for (const Row* ffmpeg : {perFrame, twoPass})
            Goal(("1920 x 1080, " + r->name + ": default pool's peak <= " + ffmpeg->name + "'s (" +
                  Fixed(r->many.peakMb, 0) + " / " + Fixed(ffmpeg->many.peakMb, 0) + " MB)")
                     .c_str(),
                 r->many.peakMb <= ffmpeg->many.peakMb);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--measure") {
        const Measured m = Measure(std::vector<std::string>(argv + 2, argv + argc), environ);
        std::printf("%d %.6f %.6f %.3f\n", m.ok ? 1 : 0, m.wall, m.cpu, m.peakMb);
        return 0;
    }
    try {
        Options options;
        std::vector<char*> rest = {argv[0]};
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            if (a == "--cli" && i + 1 < argc) {
                options.cli = argv[++i];
            } else if (a == "--before" && i + 1 < argc) {
                options.before = argv[++i];
            } else if (a == "--runs" && i + 1 < argc) {
                options.runs = std::max(1, std::atoi(argv[++i]));
            } else if (a == "--no-quality") {
                options.quality = false;
            } else {
                rest.push_back(argv[i]);
            }
        }
        const WorkFolder work(int(rest.size()), rest.data());
        std::cout << "quorvale-cli: " << options.cli << ", best of " << options.runs << " runs, "
                  << Workers::ThreadsFromEnvironment() << " default threads\n";
        const auto vga = RunSet(work.Path(), "vga", 640, 480, 100, options);
        Print(vga);
        const auto hd = RunSet(work.Path(), "fullhd", 1920, 1080, 60, options);
        Print(hd);
        CheckGoals(vga, hd);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "gif_bench: " << e.what() << "\n";
        return 1;
    }
}
