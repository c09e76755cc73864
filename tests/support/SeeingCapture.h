#pragma once
// Captures of a planet through the seeing, made in the test: every frame
// the disc of PlanetScene.h blurred by its own known sigma, wandering over
// the field, with sensor noise; some frames damaged as a camera's transfer
// damages them (a band of rows shifted sideways, rows repeated from the row
// above) or the planet partly outside. Mono at any depth and byte order, a
// Bayer mosaic of the same scene, or RGB and BGR pixels of it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "PlanetScene.h"
#include "SerCaptureBuilder.h"

namespace quorvale::testing {

enum class Damage { None, ShiftedBand, RepeatedRows };

struct SeeingFrame {
    double Sigma = 0;     // the seeing's blur, in pixels
    double X = 0, Y = 0;  // the planet's centre
    Damage Damaged = Damage::None;
    int DamageRow = 0;  // where the damage starts
    int Shift = 12;     // pixels a shifted band moves right
    double Gain = 1;    // below 1: a cloud
};

struct SeeingCapture {
    int Width = 200, Height = 160, Depth = 8;
    std::int32_t ColorId = 0;  // 0 mono, 8-11 Bayer, 100 RGB, 101 BGR
    bool BigEndian = false;
    double Radius = 24, Noise = 2;
    std::vector<SeeingFrame> Frames;
    bool Timestamps = true;

    // The samples of frame `n`, row by row.
    std::vector<std::uint16_t> Samples(std::size_t n) const {
        const SeeingFrame& f = Frames[n];
        PlanetScene scene;
        scene.Width = Width;
        scene.Height = Height;
        scene.CentreX = f.X;
        scene.CentreY = f.Y;
        scene.Radius = Radius;
        scene.BlurSigma = f.Sigma;
        scene.Noise = Noise;
        scene.Gain = f.Gain;
        scene.Seed = unsigned(n * 7919 + 17);
        std::vector<double> image = RenderScene(scene);
        if (ColorId >= 8 && ColorId <= 11) {
            // The scene's luminance seen through red, green and blue sites.
            static constexpr double kSite[4][4] = {
                {1.0, 0.8, 0.8, 0.6}, {0.8, 1.0, 0.6, 0.8}, {0.8, 0.6, 1.0, 0.8}, {0.6, 0.8, 0.8, 1.0}};
            for (int y = 0; y < Height; ++y)
                for (int x = 0; x < Width; ++x)
                    image[std::size_t(y) * std::size_t(Width) + std::size_t(x)] *=
                        kSite[ColorId - 8][(y % 2) * 2 + x % 2];
        }
        std::vector<std::uint16_t> samples = SceneSamples(image, Depth);
        if (ColorId == 100 || ColorId == 101) {
            // Jupiter's tint: red and green above blue (in the file's order).
            std::vector<std::uint16_t> pixels;
            for (const std::uint16_t v : samples) {
                const std::uint16_t red = v, green = std::uint16_t(v * 9 / 10), blue = std::uint16_t(v * 6 / 10);
                if (ColorId == 100)
                    pixels.insert(pixels.end(), {red, green, blue});
                else
                    pixels.insert(pixels.end(), {blue, green, red});
            }
            samples = std::move(pixels);
        }
        const std::size_t w = std::size_t(Width) * (ColorId == 100 || ColorId == 101 ? 3 : 1);
        if (f.Damaged == Damage::ShiftedBand) {
            // The rows from DamageRow on land Shift pixels to the right (to
            // the left when below 0).
            const int channels = int(w) / Width;
            for (int y = f.DamageRow; y < Height; ++y) {
                std::uint16_t* row = samples.data() + std::size_t(y) * w;
                std::vector<std::uint16_t> copy(row, row + w);
                for (int x = 0; x < Width * channels; ++x) {
                    // Columns uncovered repeat the row's first (or last) pixel.
                    const int from =
                        std::clamp(x - f.Shift * channels, x % channels, (Width - 1) * channels + x % channels);
                    row[x] = copy[std::size_t(from)];
                }
            }
        } else if (f.Damaged == Damage::RepeatedRows) {
            // Eight rows repeat the row above them.
            for (int y = f.DamageRow; y < std::min(Height, f.DamageRow + 8); ++y)
                std::copy_n(samples.data() + std::size_t(y - 1) * w, w, samples.data() + std::size_t(y) * w);
        }
        return samples;
    }

    SerCaptureBuilder Builder() const {
        SerCaptureBuilder b;
        b.ColorId = ColorId;
        b.Width = Width;
        b.Height = Height;
        b.Depth = Depth;
        b.BigEndian = BigEndian;
        b.Observer = "Observer of the seeing";
        b.Instrument = "Camera 1";
        b.Telescope = "C11";
        b.StartLocal = 638'000'000'000'000'000;
        b.StartUtc = 637'999'964'000'000'000;
        for (std::size_t n = 0; n < Frames.size(); ++n) {
            b.Frames.push_back(Samples(n));
            if (Timestamps) b.Timestamps.push_back(b.StartUtc + std::int64_t(n) * 100'000 + std::int64_t(n % 3) * 7);
        }
        return b;
    }
};

// `count` frames of seeing that varies from sharp to soft in a shuffled
// order, the planet wandering by `wander` pixels about the field's centre.
inline std::vector<SeeingFrame> VaryingSeeing(int count, int width, int height, double wander, unsigned seed = 5) {
    std::vector<SeeingFrame> frames;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> offset(-wander, wander);
    for (int n = 0; n < count; ++n) {
        SeeingFrame f;
        // Distinct sigmas from 0.4 to 3.4, in a scrambled order.
        f.Sigma = 0.4 + 3.0 * double((n * 37) % count) / double(std::max(1, count - 1));
        f.X = width / 2.0 + offset(random);
        f.Y = height / 2.0 + offset(random);
        frames.push_back(f);
    }
    return frames;
}

}  // namespace quorvale::testing
