// Animated GIF export against ImageMagick and ffmpeg on photo-like frames.
//
// Two sets: 100 frames of 640 x 480 and 30 frames of 1920 x 1080, written as
// PNG files. Each tool turns a whole set into one animated GIF with a palette
// of its own per frame and Floyd-Steinberg dithering:
//   ours         decode, octree palette, dither, write (as the export does)
//   ImageMagick  convert <frames> -dither FloydSteinberg -colors 256 out.gif
//   ffmpeg       palettegen (stats_mode=single) + paletteuse (new=1)
// Printed per tool: wall time, file size and the PSNR of the decoded
// animation against its source frames; and our time as a ratio of
// ImageMagick's (goal: at most 0.4).
//
// Usage: gif_bench [work folder]   (default: a fresh folder under the
// system's temporary folder, removed at the end)

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <png.h>

#include "BenchSupport.h"
#include "gif/Dither.h"
#include "gif/GifAnimation.h"
#include "gif/GifExport.h"
#include "gif/OctreeQuantizer.h"
#include "platform/ImageDecoder.h"

namespace fs = std::filesystem;
using namespace quorvale;
using namespace quorvale::bench;

namespace {

// Decodes an animated GIF frame by frame onto its logical screen (frame
// offsets, transparency and disposal honoured, since ffmpeg writes only the
// changed part of each frame) and calls `onFrame` with each composed frame.
int ForEachComposedFrame(const std::string& path,
                         const std::function<void(int, const std::vector<std::uint8_t>&, int, int)>& onFrame) {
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
        onFrame(i, canvas, sw, sh);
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

// PSNR over all frames and channels; frames beyond the sources, or missing
// ones, make the result meaningless and are reported.
double Psnr(const std::string& gifPath, const std::vector<std::string>& sources) {
    double squared = 0;
    double samples = 0;
    const int frames = ForEachComposedFrame(gifPath, [&](int i, const std::vector<std::uint8_t>& canvas, int sw, int) {
        if (std::size_t(i) >= sources.size()) return;
        const TBitmap32 src = LoadImageFromFile(sources[std::size_t(i)]);
        for (int y = 0; y < src.Height(); ++y)
            for (int x = 0; x < src.Width(); ++x) {
                const TColor32 s = src.ScanLine(y)[x];
                const std::uint8_t* p = &canvas[(std::size_t(y) * std::size_t(sw) + std::size_t(x)) * 3];
                const double dr = double(p[0]) - RedComponent(s), dg = double(p[1]) - GreenComponent(s),
                             db = double(p[2]) - BlueComponent(s);
                squared += dr * dr + dg * dg + db * db;
                samples += 3;
            }
    });
    if (std::size_t(frames) != sources.size())
        std::cout << "    (" << gifPath << ": " << frames << " frames for " << sources.size() << " sources)\n";
    if (samples == 0) return 0;
    const double mse = squared / samples;
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

bool HaveTool(const std::string& versionCommand) {
    return std::system((versionCommand + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Result {
    std::string tool;
    double seconds = 0;
    std::uintmax_t bytes = 0;
    double psnr = 0;
    bool ok = false;
};

void RunSet(const fs::path& root, const std::string& name, int width, int height, int frames, Workers& workers) {
    const fs::path dir = root / name;
    fs::create_directories(dir);
    std::vector<std::string> pngs;
    const auto genStart = Clock::now();
    for (int i = 0; i < frames; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "f%03d.png", i);
        pngs.push_back((dir / file).string());
        WritePng(pngs.back(), PhotoLikeFrame(width, height, i));
    }
    std::cout << "\n== " << frames << " frames of " << width << " x " << height << " (PNG sources made in "
              << Seconds(genStart) << " s)\n";

    std::vector<Result> results;

    // Ours: the export engine over an index of the frames, decoding included.
    {
        Result r{"quorvale"};
        const fs::path outDir = root / (name + "_ours");
        fs::create_directories(outDir);
        EntryListExport hooks({}, outDir.string());
        for (const auto& png : pngs) hooks.Entries.push_back({width, height, png});
        const auto start = Clock::now();
        const auto out = ExportGif({}, hooks, SystemFileOps(), workers);
        r.seconds = Seconds(start);
        if (out) {
            r.bytes = fs::file_size(*out);
            r.psnr = Psnr(*out, pngs);
            r.ok = true;
        }
        results.push_back(r);
    }

    // The per-frame split, for the record: octree build vs dithering.
    {
        const TBitmap32 bitmap = LoadImageFromFile(pngs.front());
        auto t = Clock::now();
        const TPalette palette = BuildOctreePalette(bitmap);
        const double octree = Seconds(t);
        t = Clock::now();
        const auto indices = DitherFloydSteinberg(bitmap, palette);
        std::cout << "  ours, one frame: octree " << octree * 1000 << " ms, dither " << Seconds(t) * 1000 << " ms ("
                  << palette.size() << " colours)\n";
    }

    // Runs a reference tool and measures its animation against the sources.
    const auto runTool = [&](const char* tool, const std::string& cmd, const std::string& out) {
        Result r{tool};
        const auto start = Clock::now();
        r.ok = std::system(cmd.c_str()) == 0 && fs::exists(out);
        r.seconds = Seconds(start);
        if (r.ok) {
            r.bytes = fs::file_size(out);
            r.psnr = Psnr(out, pngs);
        }
        results.push_back(r);
    };

    if (HaveTool("convert -version")) {
        const std::string out = (root / (name + "_magick.gif")).string();
        std::string cmd = "convert";
        for (const auto& png : pngs) cmd.append(" ").append(Quote(png));
        cmd += " -dither FloydSteinberg -colors 256 " + Quote(out) + " >/dev/null 2>&1";
        runTool("ImageMagick", cmd, out);
    } else {
        std::cout << "  ImageMagick's convert not found: skipped\n";
    }

    if (HaveTool("ffmpeg -version")) {
        const std::string out = (root / (name + "_ffmpeg.gif")).string();
        const std::string cmd = "ffmpeg -y -loglevel error -framerate 10 -i " + Quote((dir / "f%03d.png").string()) +
                                " -filter_complex \"[0:v]split[a][b];[a]palettegen=stats_mode=single[p];"
                                "[b][p]paletteuse=new=1:dither=floyd_steinberg\" " +
                                Quote(out) + " >/dev/null 2>&1";
        runTool("ffmpeg", cmd, out);
    } else {
        std::cout << "  ffmpeg not found: skipped\n";
    }

    std::printf("  %-12s %10s %14s %10s\n", "tool", "time (s)", "size (bytes)", "PSNR (dB)");
    for (const auto& r : results) {
        if (r.ok)
            std::printf("  %-12s %10.2f %14ju %10.2f\n", r.tool.c_str(), r.seconds, r.bytes, r.psnr);
        else
            std::printf("  %-12s failed\n", r.tool.c_str());
    }
    if (results.size() > 1 && results[1].tool == "ImageMagick" && results[1].ok) {
        const double ratio = results[0].seconds / results[1].seconds;
        std::printf("  ours / ImageMagick time: %.3f (goal <= 0.4: %s)\n", ratio, ratio <= 0.4 ? "met" : "NOT met");
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const WorkFolder work(argc, argv);
        Workers workers(Workers::ThreadsFromEnvironment());
        RunSet(work.Path(), "vga", 640, 480, 100, workers);
        RunSet(work.Path(), "fullhd", 1920, 1080, 30, workers);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "gif_bench: " << e.what() << "\n";
        return 1;
    }
}
