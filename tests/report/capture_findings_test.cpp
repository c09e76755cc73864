// Which frames a report reads and what it makes of their measures.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/CaptureFindings.h"

namespace quorvale::testing {
namespace {

struct SamplingCase {
    std::string name;
    std::int64_t frames;
    int maxSamples;
    std::size_t expectedCount;
};

class Sampling : public ::testing::TestWithParam<SamplingCase> {};

TEST_P(Sampling, EvenDistinctFirstAndLastIncluded) {
    const SamplingCase& c = GetParam();
    const std::vector<std::int64_t> frames = SampleFrames(c.frames, c.maxSamples);
    ASSERT_EQ(frames.size(), c.expectedCount);
    if (frames.empty()) return;
    EXPECT_EQ(frames.front(), 0);
    if (c.maxSamples > 1) EXPECT_EQ(frames.back(), c.frames - 1);
    EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end()));
    EXPECT_EQ(std::adjacent_find(frames.begin(), frames.end()), frames.end());
    // Even: no step more than one frame longer than another.
    std::int64_t shortest = c.frames, longest = 0;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        shortest = std::min(shortest, frames[i] - frames[i - 1]);
        longest = std::max(longest, frames[i] - frames[i - 1]);
    }
    if (frames.size() > 1) EXPECT_LE(longest - shortest, 1);
}

INSTANTIATE_TEST_SUITE_P(Counts, Sampling,
                         ::testing::Values(SamplingCase{"none", 0, 100, 0}, SamplingCase{"one", 1, 100, 1},
                                           SamplingCase{"fewer_than_the_samples", 37, 100, 37},
                                           SamplingCase{"exactly_the_samples", 100, 100, 100},
                                           SamplingCase{"one_more", 101, 100, 100},
                                           SamplingCase{"two_hundred_less_one", 199, 100, 100},
                                           SamplingCase{"three_hundred", 300, 100, 100},
                                           SamplingCase{"largest_frame_count", 2147483647, 100, 100},
                                           SamplingCase{"one_sample_only", 50, 1, 1}),
                         [](const auto& info) { return info.param.name; });

// The frame indexes themselves, worked out by hand: sample i is frame
// i x (n - 1) / (m - 1) rounded to nearest, halves up.
std::vector<std::int64_t> Every(std::int64_t first, std::int64_t last, std::int64_t step) {
    std::vector<std::int64_t> frames;
    for (std::int64_t f = first; f <= last; f += step) frames.push_back(f);
    return frames;
}

std::vector<std::int64_t> Then(std::vector<std::int64_t> a, const std::vector<std::int64_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct PickCase {
    std::string name;
    std::int64_t frames;
    int maxSamples;
    std::vector<std::int64_t> expected;
};

class SampledIndexes : public ::testing::TestWithParam<PickCase> {};

TEST_P(SampledIndexes, AreTheNearestFrames) {
    EXPECT_EQ(SampleFrames(GetParam().frames, GetParam().maxSamples), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, SampledIndexes,
    ::testing::Values(
        // 1 x 3 / 2 = 1.5 and 1 x 5 / 2 = 2.5: halves round up.
        PickCase{"half_rounds_up", 4, 3, {0, 2, 3}}, PickCase{"two_and_a_half_rounds_up", 6, 3, {0, 3, 5}},
        // 4 / 3 = 1.33 and 8 / 3 = 2.67.
        PickCase{"thirds_to_the_nearest", 5, 4, {0, 1, 3, 4}},
        // i x 100 / 99 = i + i / 99 rounds up from i = 50: frame 50 is left out.
        PickCase{"one_frame_more_than_samples", 101, 100, Then(Every(0, 49, 1), Every(51, 100, 1))},
        // i x 198 / 99 = 2i.
        PickCase{"twice_the_samples_less_one", 199, 100, Every(0, 198, 2)},
        // i x 199 / 99 = 2i + i / 99: even frames, then odd from i = 50.
        PickCase{"twice_the_samples", 200, 100, Then(Every(0, 98, 2), Every(101, 199, 2))},
        // 2^31 - 2 = 99 x 21691754: every step is the same.
        PickCase{"largest_frame_count", 2147483647, 100, Every(0, 2147483646, 21691754)}),
    [](const auto& info) { return info.param.name; });

FrameSample Sample(std::int64_t frame, double sharpness, double brightness, double x, double y) {
    FrameSample s;
    s.Frame = frame;
    s.Measures.Sharpness = sharpness;
    s.Measures.Brightness = brightness;
    s.Measures.X = x;
    s.Measures.Y = y;
    return s;
}

TEST(ExamineSamples, CloudIsDarkerThanHalfTheMedian) {
    std::vector<FrameSample> samples;
    for (int f = 1; f <= 10; ++f) samples.push_back(Sample(f, 1, f == 4 || f == 5 ? 39 : f == 7 ? 41 : 80, 50, 50));
    const SampleFindings found = ExamineSamples(samples, 100, 100);
    EXPECT_EQ(found.MedianBrightness, 80);
    EXPECT_EQ(found.CloudFrames, (std::vector<std::int64_t>{4, 5}));
}

// Frames numbered from 1, with these brightnesses, and the median and the
// frames behind a cloud they give.
struct CloudCase {
    std::string name;
    std::vector<double> brightness;
    double median;
    std::vector<std::int64_t> cloud;
};

class CloudThreshold : public ::testing::TestWithParam<CloudCase> {};

TEST_P(CloudThreshold, IsHalfTheMedianAndExclusive) {
    std::vector<FrameSample> samples;
    for (std::size_t i = 0; i < GetParam().brightness.size(); ++i)
        samples.push_back(Sample(std::int64_t(i) + 1, 1, GetParam().brightness[i], 50, 50));
    const SampleFindings found = ExamineSamples(samples, 100, 100);
    EXPECT_EQ(found.MedianBrightness, GetParam().median);
    EXPECT_EQ(found.CloudFrames, GetParam().cloud);
}

INSTANTIATE_TEST_SUITE_P(
    Nights, CloudThreshold,
    ::testing::Values(
        // Sorted 59.9 60 65 100 | 140 150 160 170: the median is 120, half of
        // it 60; 60 itself is no cloud, nor 65 (below half the upper middle).
        CloudCase{"even_count_takes_the_mean_of_the_middle_two", {100, 60, 150, 59.9, 140, 65, 170, 160}, 120, {4}},
        // Sorted 14.9 15 30 31 100: the median is 30.
        CloudCase{"odd_count_takes_the_middle", {30, 14.9, 15, 100, 31}, 30, {2}},
        CloudCase{"a_steady_night_has_none", {50, 50}, 50, {}}),
    [](const auto& info) { return info.param.name; });

TEST(ExamineSamples, DriftIsACentreWithinFivePercentOfAnEdge) {
    // 200 x 100: the band is 10 pixels wide at the sides, 5 at top and bottom;
    // the frame's edges lie half a pixel beyond the outer pixels' centres, so
    // a centre at 9.5, 189.5, 4.5 or 94.5 is exactly 5 % from an edge.
    const std::vector<FrameSample> samples{
        Sample(1, 1, 50, 100, 50),    Sample(2, 1, 50, 10, 50),      Sample(3, 1, 50, 9, 50),
        Sample(4, 1, 50, 189, 50),    Sample(5, 1, 50, 190, 50),     Sample(6, 1, 50, 100, 4),
        Sample(7, 1, 50, 100, 94),    Sample(8, 1, 50, 100, 95),     Sample(9, 1, 50, 9.5, 50),
        Sample(10, 1, 50, 9.25, 50),  Sample(11, 1, 50, 189.5, 50),  Sample(12, 1, 50, 100, 4.5),
        Sample(13, 1, 50, 100, 94.5), Sample(14, 1, 50, 100, 94.75),
    };
    EXPECT_EQ(ExamineSamples(samples, 200, 100).DriftFrames, (std::vector<std::int64_t>{3, 5, 6, 8, 10, 14}));
}

TEST(ExamineSamples, BestIsTheFirstSharpestNeitherAtTheEdgeNorBehindACloud) {
    std::vector<FrameSample> samples{Sample(1, 2, 50, 50, 50), Sample(9, 5, 50, 50, 50), Sample(12, 5, 50, 50, 50),
                                     Sample(20, 9, 50, 99, 50), Sample(21, 9, 20, 50, 50)};
    samples[0].Measures.X.reset();
    samples[0].Measures.Y.reset();
    SampleFindings found = ExamineSamples(samples, 100, 100);
    EXPECT_EQ(found.BestFrame, 9);
    EXPECT_EQ(found.DriftFrames, std::vector<std::int64_t>{20});  // a frame without a centre never drifts
    EXPECT_EQ(found.CloudFrames, std::vector<std::int64_t>{21});
    // Every frame at the edge: the sharpest of them.
    found = ExamineSamples(std::vector<FrameSample>{Sample(3, 1, 50, 1, 1), Sample(4, 2, 50, 99, 1)}, 100, 100);
    EXPECT_EQ(found.BestFrame, 4);
    EXPECT_FALSE(ExamineSamples({}, 100, 100).BestFrame);
}

TEST(FrameRanges, RunsOfThreeOrMoreAreJoined) {
    EXPECT_EQ(FrameRanges(std::vector<std::int64_t>{}), "");
    EXPECT_EQ(FrameRanges(std::vector<std::int64_t>{7}), "7");
    EXPECT_EQ(FrameRanges(std::vector<std::int64_t>{1, 2, 3, 7, 8, 10, 11, 12, 20}),
              "1\xE2\x80\x93"
              "3, 7, 8, 10\xE2\x80\x93"
              "12, 20");
}

}  // namespace
}  // namespace quorvale::testing
