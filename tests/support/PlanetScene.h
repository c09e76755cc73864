#pragma once
// A planet as a camera sees it, drawn in the test: a limb-darkened disc with
// bands on a dark sky, then optionally blurred (bad seeing), dimmed (a
// cloud) and given sensor noise. The limb is drawn with 4 x 4 samples per
// pixel, so the disc's centre is known to a small fraction of a pixel.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace quorvale::testing {

struct PlanetScene {
    int Width = 160;
    int Height = 120;
    double CentreX = 80;  // pixel centres are whole numbers; (0, 0) is the top-left pixel's
    double CentreY = 60;
    double Radius = 30;
    double Sky = 10;     // levels on a 0-255 scale
    double Disc = 180;   // at the centre, before limb darkening and bands
    double Bands = 0.3;  // how deep the darkest band is, 0 to 1
    double BlurSigma = 0;
    double Noise = 0;  // standard deviation of Gaussian noise
    double Gain = 1;   // the whole picture made brighter or dimmer, noise included
    unsigned Seed = 1;
};

// Luminance 0-255 (unclamped) of every pixel, row by row.
inline std::vector<double> RenderScene(const PlanetScene& s) {
    std::vector<double> image(std::size_t(s.Width) * std::size_t(s.Height));
    const auto level = [&](double px, double py) {
        const double dx = (px - s.CentreX) / s.Radius, dy = (py - s.CentreY) / s.Radius;
        const double r2 = dx * dx + dy * dy;
        if (r2 >= 1) return s.Sky;
        const double limb = 0.6 + 0.4 * std::sqrt(1 - r2);
        const double band = 1 - s.Bands * (0.5 + 0.5 * std::cos(dy * 9.0));
        return s.Sky + (s.Disc - s.Sky) * limb * band;
    };
    // 4 x 4 samples per pixel near the limb, one elsewhere.
    constexpr int kSub = 4;
    for (int y = 0; y < s.Height; ++y) {
        for (int x = 0; x < s.Width; ++x) {
            double v = 0;
            if (std::abs(std::hypot(x - s.CentreX, y - s.CentreY) - s.Radius) > 1) {
                v = level(x, y);
            } else {
                for (int j = 0; j < kSub; ++j)
                    for (int i = 0; i < kSub; ++i) v += level(x - 0.5 + (i + 0.5) / kSub, y - 0.5 + (j + 0.5) / kSub);
                v /= kSub * kSub;
            }
            image[std::size_t(y) * std::size_t(s.Width) + std::size_t(x)] = v;
        }
    }
    if (s.BlurSigma > 0) {
        // Separable Gaussian, edges repeated.
        const int reach = int(std::ceil(3 * s.BlurSigma));
        std::vector<double> kernel;
        double total = 0;
        for (int k = -reach; k <= reach; ++k) {
            kernel.push_back(std::exp(-0.5 * k * k / (s.BlurSigma * s.BlurSigma)));
            total += kernel.back();
        }
        for (double& k : kernel) k /= total;
        std::vector<double> pass(image.size());
        const auto at = [&](const std::vector<double>& v, int x, int y) {
            return v[std::size_t(std::clamp(y, 0, s.Height - 1)) * std::size_t(s.Width) +
                     std::size_t(std::clamp(x, 0, s.Width - 1))];
        };
        for (int y = 0; y < s.Height; ++y)
            for (int x = 0; x < s.Width; ++x) {
                double v = 0;
                for (int k = -reach; k <= reach; ++k) v += kernel[std::size_t(k + reach)] * at(image, x + k, y);
                pass[std::size_t(y) * std::size_t(s.Width) + std::size_t(x)] = v;
            }
        for (int y = 0; y < s.Height; ++y)
            for (int x = 0; x < s.Width; ++x) {
                double v = 0;
                for (int k = -reach; k <= reach; ++k) v += kernel[std::size_t(k + reach)] * at(pass, x, y + k);
                image[std::size_t(y) * std::size_t(s.Width) + std::size_t(x)] = v;
            }
    }
    std::mt19937 random(s.Seed);
    std::normal_distribution<double> noise(0, s.Noise > 0 ? s.Noise : 1);
    for (double& v : image) {
        if (s.Noise > 0) v += noise(random);
        v *= s.Gain;
    }
    return image;
}

// The scene as samples of `depth` bits (1-16): 0-255 mapped onto the
// depth's range, rounded and clipped.
inline std::vector<std::uint16_t> SceneSamples(const std::vector<double>& image, int depth) {
    const double top = double((1u << depth) - 1);
    std::vector<std::uint16_t> samples(image.size());
    for (std::size_t i = 0; i < image.size(); ++i)
        samples[i] = std::uint16_t(std::clamp(std::round(image[i] / 255.0 * top), 0.0, top));
    return samples;
}

}  // namespace quorvale::testing
