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

TEST(ExamineSamples, DriftIsACentreWithinFivePercentOfAnEdge) {
    // 200 x 100: the band is 10 pixels wide at the sides, 5 at top and bottom.
    const std::vector<FrameSample> samples{
        Sample(1, 1, 50, 100, 50), Sample(2, 1, 50, 10, 50), Sample(3, 1, 50, 9, 50),   Sample(4, 1, 50, 189, 50),
        Sample(5, 1, 50, 190, 50), Sample(6, 1, 50, 100, 4), Sample(7, 1, 50, 100, 94), Sample(8, 1, 50, 100, 95),
    };
    EXPECT_EQ(ExamineSamples(samples, 200, 100).DriftFrames, (std::vector<std::int64_t>{3, 5, 6, 8}));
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
