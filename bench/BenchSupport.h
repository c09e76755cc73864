#pragma once
// What the benchmarks share: clocks, a work folder, and the inputs they make
// for themselves (SER captures of a planet, photo-like frames); the file
// helpers are the tests' own.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "../tests/support/FileBytes.h"
#include "../tests/support/ImageFiles.h"
#include "../tests/support/SerFiles.h"
#include "../tests/support/TempFolder.h"
#include "../tests/support/TestAids.h"
#include "platform/Bitmap32.h"

namespace quorvale::bench {

using testing::BytesReadSoFar;

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}
inline double Millis(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}
// Processor time of this thread, kernel time included: the machine may be
// busy with other work, which wall time would count against either side.
inline double CpuMillis() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
// Processor and elapsed times of repeated runs of a job.
struct Timing {
    std::vector<double> cpu, wall;
};

inline void TimeOnce(Timing& t, const std::function<void()>& job) {
    const auto start = Clock::now();
    const double cpuStart = CpuMillis();
    job();
    t.cpu.push_back(CpuMillis() - cpuStart);
    t.wall.push_back(Millis(start));
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}
using testing::ReadWholeFile;

// The folder a benchmark works in: the one named on its command line, or a
// fresh temporary one, removed at the end.
class WorkFolder {
public:
    WorkFolder(int argc, char** argv) {
        if (argc > 1) {
            path_ = argv[1];
            std::filesystem::create_directories(path_);
            return;
        }
        temporary_.emplace();
        if (!temporary_->Valid()) throw std::runtime_error("cannot make a work folder");
        path_ = temporary_->Path();
    }
    const std::string& Path() const { return path_; }

private:
    std::optional<testing::TempFolder> temporary_;
    std::string path_;
};

struct Dataset {
    const char* name;
    int width, height, depth;
    int frames;  // frames per file
    int files;
    int significantBits = 0;  // of a 16-bit sample; 0: all 16
};

// A planetary capture: dark sky with read noise, a limb-darkened disc with
// soft bands, a few stars. Values span the sample range of `depth`.
inline std::vector<std::uint16_t> CaptureFrame(const Dataset& d, int seed) {
    std::vector<std::uint16_t> samples(std::size_t(d.width) * std::size_t(d.height));
    std::mt19937 rng(unsigned(seed * 131 + d.width));
    std::normal_distribution<float> noise(0.0f, 0.012f);
    const float cx = d.width * (0.45f + 0.02f * float(seed % 5)), cy = d.height * 0.5f;
    const float radius = 0.3f * float(std::min(d.width, d.height));
    const int bits = d.depth == 8 ? 8 : d.significantBits > 0 ? d.significantBits : 16;
    const float maxValue = float((1 << bits) - 1);
    for (int y = 0; y < d.height; ++y) {
        for (int x = 0; x < d.width; ++x) {
            const float dx = (float(x) - cx) / radius, dy = (float(y) - cy) / radius;
            const float r2 = dx * dx + dy * dy;
            float v = 0.04f;
            if (r2 < 1.0f) v += 0.75f * std::sqrt(1.0f - r2) * (0.85f + 0.15f * std::sin(dy * 18.0f + float(seed)));
            v += noise(rng);
            samples[std::size_t(y) * std::size_t(d.width) + std::size_t(x)] =
                std::uint16_t(std::clamp(v, 0.0f, 1.0f) * maxValue);
        }
    }
    std::uniform_int_distribution<int> px(0, d.width - 1), py(0, d.height - 1);
    for (int s = 0; s < 40; ++s)
        samples[std::size_t(py(rng)) * std::size_t(d.width) + std::size_t(px(rng))] = std::uint16_t(maxValue);
    return samples;
}

// Frames of 16-bit samples as a capture holds them (little-endian words),
// each `CaptureFrame` of its own seed.
inline std::vector<std::string> CaptureFrameBytes(int width, int height, int count) {
    std::vector<std::string> frames;
    const Dataset d{"planet", width, height, 16, 1, 1};
    for (int seed = 0; seed < count; ++seed) {
        std::string bytes;
        bytes.reserve(std::size_t(width) * std::size_t(height) * 2);
        for (const std::uint16_t s : CaptureFrame(d, seed)) {
            bytes += char(s & 0xFF);
            bytes += char(s >> 8);
        }
        frames.push_back(std::move(bytes));
    }
    return frames;
}

// Header and frame 1 written, then the file stretched to hold every frame.
inline bool WriteCapture(const std::string& path, const Dataset& d, int seed) {
    std::string bytes = testing::SerBytes({d.width, d.height, d.depth, 0, 0, d.frames});
    for (const std::uint16_t s : CaptureFrame(d, seed)) {
        if (d.depth == 8) {
            bytes += char(s);
        } else {
            bytes += char(s & 0xFF);
            bytes += char(s >> 8);
        }
    }
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) return false;
    }
    const auto frameBytes = std::uintmax_t(d.width) * std::uintmax_t(d.height) * std::uintmax_t(d.depth / 8);
    std::error_code ec;
    std::filesystem::resize_file(path, 178 + frameBytes * std::uintmax_t(d.frames), ec);
    return !ec;
}

// Sky-like gradient, soft moving blobs, a fine texture and sensor noise:
// smooth areas where dithering shows and enough colours to need reduction.
inline TBitmap32 PhotoLikeFrame(int w, int h, int frame) {
    TBitmap32 b(w, h);
    std::mt19937 rng(unsigned(frame * 7919 + w));
    std::normal_distribution<float> noise(0.0f, 3.0f);
    struct Blob {
        float x, y, r, cr, cg, cb;
    };
    std::vector<Blob> blobs;
    std::mt19937 layout(42);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int i = 0; i < 6; ++i) {
        const float speed = 0.004f * float(i + 1);
        blobs.push_back({w * std::fmod(u(layout) + speed * float(frame), 1.0f), h * u(layout),
                         (0.08f + 0.15f * u(layout)) * float(w), 255 * u(layout), 255 * u(layout), 255 * u(layout)});
    }
    std::vector<float> texture(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x) texture[std::size_t(x)] = 10.0f * std::sin(float(x) * 0.05f + float(frame) * 0.3f);
    for (int y = 0; y < h; ++y) {
        const float t = float(y) / float(h);
        TColor32* row = b.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            float r = 40 + 120 * t, g = 90 + 90 * t, bl = 200 - 80 * t;
            for (const Blob& blob : blobs) {
                const float dx = float(x) - blob.x, dy = float(y) - blob.y;
                const float d2 = (dx * dx + dy * dy) / (blob.r * blob.r);
                if (d2 < 4.0f) {
                    const float a = std::exp(-2.0f * d2);
                    r += a * (blob.cr - r);
                    g += a * (blob.cg - g);
                    bl += a * (blob.cb - bl);
                }
            }
            const float tex = texture[std::size_t(x)] * (0.5f + 0.5f * std::sin(float(y) * 0.03f));
            auto ch = [&](float v) { return std::uint8_t(std::clamp(v + tex * 0.3f + noise(rng), 0.0f, 255.0f)); };
            row[x] = Color32(ch(r), ch(g), ch(bl));
        }
    }
    return b;
}

using fixtures::WritePng;

}  // namespace quorvale::bench
