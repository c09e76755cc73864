#include "report/FrameMeasures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "platform/VectorClones.h"

namespace quorvale {
namespace {

// The box around the object reaches this many standard deviations of its
// pixels from its centre: a uniform disc of radius r has a deviation of r/2
// along each axis, so the box holds the whole disc and a quarter radius of
// sky beyond its limb, where the limb's gradient lies.
constexpr double kBoxDeviations = 2.5;
// Pixels added on every side of the box, so that a small object still has
// its edges and the smoothing kernel's reach inside.
constexpr int kBoxMargin = 4;
// The first look at a frame takes every fourth row (fewer for frames under
// 256 rows): enough to find the threshold and the box.
constexpr int kCoarseStep = 4;

// The frame's luminance, one byte per pixel: the samples themselves for a
// gray frame, a computed plane for a colour one.
class Luminance {
public:
    explicit Luminance(const PixelView& frame) : width_(frame.Width), height_(frame.Height) {
        if (frame.Channels == 1) {
            base_ = frame.Samples;
            rowBytes_ = frame.RowBytes;
            return;
        }
        // Rec. 709 weights in 1/256: 54 + 183 + 19 = 256, so white stays 255.
        plane_.resize(std::size_t(width_) * std::size_t(height_));
        for (int y = 0; y < height_; ++y) {
            const std::uint8_t* in = frame.Row(y);
            std::uint8_t* out = plane_.data() + std::size_t(y) * std::size_t(width_);
            for (int x = 0; x < width_; ++x, in += 3)
                out[x] = std::uint8_t((54u * in[0] + 183u * in[1] + 19u * in[2] + 128u) >> 8);
        }
        base_ = plane_.data();
        rowBytes_ = width_;
    }

    const std::uint8_t* Row(int y) const { return base_ + std::ptrdiff_t(y) * rowBytes_; }
    // Rows outside the frame repeat its first or last row.
    const std::uint8_t* ClampedRow(int y) const { return Row(std::clamp(y, 0, height_ - 1)); }

private:
    int width_, height_;
    const std::uint8_t* base_ = nullptr;
    std::ptrdiff_t rowBytes_ = 0;
    std::vector<std::uint8_t> plane_;
};

using Histogram = std::array<std::uint64_t, 256>;

// Otsu's threshold: the level t that maximises the between-class variance
// of {L <= t} and {L > t}. Where several levels give the same split (the
// empty bins between two peaks) it takes the middle one, so that the same
// frame made brighter gives the same pixels. Nothing when the frame has a
// single level.
std::optional<int> OtsuThreshold(const Histogram& histogram) {
    double total = 0, totalSum = 0;
    for (int i = 0; i < 256; ++i) {
        total += double(histogram[std::size_t(i)]);
        totalSum += double(i) * double(histogram[std::size_t(i)]);
    }
    double below = 0, belowSum = 0, best = 0;
    int first = -1, last = -1;
    for (int t = 0; t < 255; ++t) {
        below += double(histogram[std::size_t(t)]);
        belowSum += double(t) * double(histogram[std::size_t(t)]);
        const double above = total - below;
        if (below == 0 || above == 0) continue;
        const double difference = belowSum / below - (totalSum - belowSum) / above;
        const double between = below * above * difference * difference;
        if (between > best * (1 + 1e-12)) {
            best = between;
            first = last = t;
        } else if (between >= best * (1 - 1e-12) && last == t - 1) {
            last = t;
        }
    }
    if (first < 0) return std::nullopt;
    return (first + last) / 2;
}

struct Box {
    int X0, Y0, X1, Y1;  // [X0, X1) x [Y0, Y1)
};

// The mean squared gradient of the luminance over `box` (central
// differences; rows and columns beyond the frame repeat its edges), and the
// box's mean luminance.
struct Detail {
    double GradientEnergy = 0;
    double Mean = 0;
};

QUORVALE_VECTOR_CLONES
Detail MeasureDetail(const Luminance& luma, int width, Box box) {
    const int boxWidth = box.X1 - box.X0;
    // The row in hand from column x0 - 1 to x1, its ends repeated.
    std::vector<std::int16_t> padded(std::size_t(boxWidth) + 2);
    double energy = 0, sum = 0;
    for (int y = box.Y0; y < box.Y1; ++y) {
        const std::uint8_t* here = luma.Row(y);
        const std::uint8_t* up = luma.ClampedRow(y - 1) + box.X0;
        const std::uint8_t* down = luma.ClampedRow(y + 1) + box.X0;
        padded.front() = here[std::max(box.X0 - 1, 0)];
        padded.back() = here[std::min(box.X1, width - 1)];
        for (int i = 0; i < boxWidth; ++i) padded[std::size_t(i) + 1] = here[box.X0 + i];
        const std::int16_t* row = padded.data();
        // Each term is at most 2 x 255^2 < 2^17: 32-bit sums take runs of 2^14.
        for (int i0 = 0; i0 < boxWidth; i0 += 1 << 14) {
            const int i1 = std::min(boxWidth, i0 + (1 << 14));
            std::uint32_t runEnergy = 0, runSum = 0;
            for (int i = i0; i < i1; ++i) {
                const std::int32_t gx = row[i + 2] - row[i];
                const std::int32_t gy = std::int32_t(down[i]) - std::int32_t(up[i]);
                runEnergy += std::uint32_t(gx * gx + gy * gy);
                runSum += row[i + 1];
            }
            energy += double(runEnergy);
            sum += double(runSum);
        }
    }
    const double count = double(boxWidth) * double(box.Y1 - box.Y0);
    // A central difference is twice the slope.
    return {energy / count / 4.0, sum / count};
}

// The histogram of every `step`-th row, counted in four interleaved parts so
// that runs of equal levels do not wait on one counter.
Histogram CountLevels(const Luminance& luma, int width, int height, int step) {
    std::array<std::array<std::uint32_t, 256>, 4> parts{};
    Histogram histogram{};
    // A part counts at most 2^26 pixels between flushes, far below 2^32.
    std::uint64_t counted = 0;
    const auto flush = [&] {
        for (const auto& part : parts)
            for (std::size_t i = 0; i < 256; ++i) histogram[i] += part[i];
        parts = {};
        counted = 0;
    };
    for (int y = 0; y < height; y += step) {
        const std::uint8_t* row = luma.Row(y);
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            ++parts[0][row[x]];
            ++parts[1][row[x + 1]];
            ++parts[2][row[x + 2]];
            ++parts[3][row[x + 3]];
        }
        for (; x < width; ++x) ++parts[0][row[x]];
        counted += std::uint64_t(width);
        if (counted >= (1u << 26)) flush();
    }
    flush();
    return histogram;
}

// Loops over pixels sum into 32-bit counters over runs of this many pixels,
// which the compiler turns into vector code; 2^16 levels of 255 stay below
// 2^24.
constexpr int kRun = 1 << 16;

// The sum of every level of the frame.
QUORVALE_VECTOR_CLONES
double SumOfLevels(const Luminance& luma, int width, int height) {
    double sum = 0;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = luma.Row(y);
        for (int x0 = 0; x0 < width; x0 += kRun) {
            const int x1 = std::min(width, x0 + kRun);
            std::uint32_t run = 0;
            for (int x = x0; x < x1; ++x) run += row[x];
            sum += double(run);
        }
    }
    return sum;
}

// Weights of the pixels above the threshold (their excess over it) in every
// `step`-th row of `box`, summed per row and per column: enough for the
// centroid and the spread along each axis. Index i of a profile stands for
// row (or column) i of the box.
struct Profiles {
    std::vector<double> Rows, Columns;
};

QUORVALE_VECTOR_CLONES
Profiles WeightProfiles(const Luminance& luma, Box box, int step, int threshold) {
    const int width = box.X1 - box.X0;
    Profiles profiles{std::vector<double>(std::size_t(box.Y1 - box.Y0)), std::vector<double>(std::size_t(width))};
    // 32-bit column sums take 2^16 rows of weights of at most 255 (< 2^24)
    // before they are moved into the totals.
    std::vector<std::uint32_t> columns(static_cast<std::size_t>(width));
    const auto flush = [&] {
        for (std::size_t x = 0; x < columns.size(); ++x) profiles.Columns[x] += columns[x];
        std::fill(columns.begin(), columns.end(), 0u);
    };
    const auto t = std::uint8_t(threshold);
    int rows = 0;
    for (int y = box.Y0; y < box.Y1; y += step) {
        const std::uint8_t* row = luma.Row(y) + box.X0;
        std::uint32_t* column = columns.data();
        double rowWeight = 0;
        for (int x0 = 0; x0 < width; x0 += kRun) {
            const int x1 = std::min(width, x0 + kRun);
            std::uint32_t run = 0;
            for (int x = x0; x < x1; ++x) {
                const auto w = std::uint8_t(std::max(row[x], t) - t);
                column[x] += w;
                run += w;
            }
            rowWeight += double(run);
        }
        profiles.Rows[std::size_t(y - box.Y0)] = rowWeight;
        if (++rows == 0xFFFF) {
            flush();
            rows = 0;
        }
    }
    flush();
    return profiles;
}

struct Spread {
    double Centre = 0, Deviation = 0;
};

// The centroid and the standard deviation of a profile whose index 0 stands
// for position `origin`.
Spread SpreadOf(const std::vector<double>& profile, int origin) {
    double weight = 0, first = 0, second = 0;
    for (std::size_t i = 0; i < profile.size(); ++i) {
        const double p = double(i);
        weight += profile[i];
        first += profile[i] * p;
        second += profile[i] * p * p;
    }
    const double centre = first / weight;
    return {origin + centre, std::sqrt(std::max(0.0, second / weight - centre * centre))};
}

void CheckView(const PixelView& frame) {
    if (frame.Width < 1 || frame.Height < 1 || frame.Samples == nullptr)
        throw std::invalid_argument("a frame to measure has no pixels");
    if (frame.Channels != 1 && frame.Channels != 3)
        throw std::invalid_argument("a frame to measure has 1 or 3 samples per pixel");
    if (frame.RowBytes < std::ptrdiff_t(frame.Width) * frame.Channels)
        throw std::invalid_argument("a frame's rows are shorter than its width");
}

// The run of `profile` around index `at` whose entries reach `floor`;
// starting from the heaviest entry when the one at `at` does not.
std::pair<int, int> RunAround(const std::vector<double>& profile, int at, double floor) {
    const int last = int(profile.size()) - 1;
    at = std::clamp(at, 0, last);
    if (profile[std::size_t(at)] < floor) at = int(std::max_element(profile.begin(), profile.end()) - profile.begin());
    int first = at, end = at;
    while (first > 0 && profile[std::size_t(first - 1)] >= floor) --first;
    while (end < last && profile[std::size_t(end + 1)] >= floor) ++end;
    return {first, end};
}

// The extent from the weight profiles of `box`, or nothing when no weight
// is above the threshold or the object reaches a side of the box inside
// the frame (it may go on beyond).
std::optional<ObjectExtent> ExtentIn(const Profiles& profiles, Box box, int width, int height, double x, double y) {
    const double heaviestColumn = *std::max_element(profiles.Columns.begin(), profiles.Columns.end());
    const double heaviestRow = *std::max_element(profiles.Rows.begin(), profiles.Rows.end());
    if (heaviestColumn <= 0 || heaviestRow <= 0) return std::nullopt;
    // A fiftieth: a uniform disc's chord is that short only within a
    // five-thousandth of a radius of its limb, so the run spans the disc;
    // columns of sky weigh nothing, so a star, a moon or a hot pixel apart
    // from the object ends no run it is not joined to.
    constexpr double kRunFloor = 1.0 / 50;
    const auto [x0, x1] = RunAround(profiles.Columns, int(std::lround(x)) - box.X0, heaviestColumn * kRunFloor);
    const auto [y0, y1] = RunAround(profiles.Rows, int(std::lround(y)) - box.Y0, heaviestRow * kRunFloor);
    ObjectExtent extent{box.X0 + x0, box.X0 + x1, box.Y0 + y0, box.Y0 + y1, false};
    const bool beyond = (extent.X0 == box.X0 && box.X0 > 0) || (extent.Y0 == box.Y0 && box.Y0 > 0) ||
                        (extent.X1 == box.X1 - 1 && box.X1 < width) || (extent.Y1 == box.Y1 - 1 && box.Y1 < height);
    if (beyond) return std::nullopt;
    extent.Touches = extent.X0 == 0 || extent.Y0 == 0 || extent.X1 == width - 1 || extent.Y1 == height - 1;
    return extent;
}

}  // namespace

FrameMeasures MeasureFrame(const PixelView& frame) {
    return MeasureObject(frame).Measures;
}

std::optional<ObjectExtent> FindObjectExtent(const PixelView& frame, int threshold, double x, double y) {
    CheckView(frame);
    const Luminance luma(frame);
    const Box whole{0, 0, frame.Width, frame.Height};
    const Profiles profiles = WeightProfiles(luma, whole, 1, std::clamp(threshold, 0, 255));
    return ExtentIn(profiles, whole, frame.Width, frame.Height, x, y);
}

ObjectMeasures MeasureObject(const PixelView& frame) {
    CheckView(frame);
    const Luminance luma(frame);
    const int width = frame.Width, height = frame.Height;

    ObjectMeasures object;
    FrameMeasures& measures = object.Measures;
    measures.Brightness = SumOfLevels(luma, width, height) / (double(width) * double(height));

    // A first look at every few rows finds the threshold and the box around
    // the object; the box alone is then looked at in full.
    const int step = std::clamp(height / 64, 1, kCoarseStep);
    Box box{0, 0, width, height};
    object.Threshold = OtsuThreshold(CountLevels(luma, width, height, step));
    if (const std::optional<int> threshold = object.Threshold) {
        // A threshold below the top level leaves pixels above it in the
        // rows counted.
        const Profiles coarse = WeightProfiles(luma, box, step, *threshold);
        const Spread cx = SpreadOf(coarse.Columns, 0), cy = SpreadOf(coarse.Rows, 0);
        const double rx = kBoxDeviations * cx.Deviation + kBoxMargin;
        const double ry = kBoxDeviations * cy.Deviation + kBoxMargin + step;
        box.X0 = int(std::clamp(std::floor(cx.Centre - rx), 0.0, double(width - 1)));
        box.X1 = int(std::clamp(std::ceil(cx.Centre + rx) + 1, double(box.X0 + 1), double(width)));
        box.Y0 = int(std::clamp(std::floor(cy.Centre - ry), 0.0, double(height - 1)));
        box.Y1 = int(std::clamp(std::ceil(cy.Centre + ry) + 1, double(box.Y0 + 1), double(height)));
        const Profiles fine = WeightProfiles(luma, box, 1, *threshold);
        measures.X = SpreadOf(fine.Columns, box.X0).Centre;
        measures.Y = SpreadOf(fine.Rows, box.Y0).Centre;
        object.Extent = ExtentIn(fine, box, width, height, *measures.X, *measures.Y);
    }

    const Detail detail = MeasureDetail(luma, width, box);
    if (detail.Mean > 0) measures.Sharpness = detail.GradientEnergy / (detail.Mean * detail.Mean);
    return object;
}

}  // namespace quorvale
