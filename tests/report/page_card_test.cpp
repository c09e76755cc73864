// A card's charts, at the coordinates their layout gives: the plot runs
// from x 44 to 232 (frame 1 to the last frame) and from y 96 up to 8 (0 to
// 5 % above the highest value); the track draws the frame scaled into
// 224 x 104 with the 5 % band along its edges.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/ReportPage.h"

namespace quorvale::testing {
namespace {

FrameSample Sample(std::int64_t frame, double sharpness, double brightness, double x, double y) {
    FrameSample s;
    s.Frame = frame;
    s.Measures.Sharpness = sharpness;
    s.Measures.Brightness = brightness;
    s.Measures.X = x;
    s.Measures.Y = y;
    return s;
}

TEST(PageCard, ChartsMarkTheCloudLineTheSharpestFrameAndTheDriftBand) {
    // Five frames of 200 x 100: frame 3 behind a cloud, frame 5 at the left
    // edge, frame 2 the sharpest.
    const std::vector<FrameSample> samples{Sample(1, 1, 100, 100, 50), Sample(2, 2, 100, 100, 50),
                                           Sample(3, 1, 40, 100, 50), Sample(4, 1, 100, 100, 50),
                                           Sample(5, 1, 100, 5, 50)};
    ReportCard card;
    card.Name = "a.ser";
    card.FrameWidth = 200;
    card.FrameHeight = 100;
    card.Frames = 5;
    card.Samples = samples;
    card.Findings.BestFrame = 2;
    card.Findings.CloudFrames = {3};
    card.Findings.DriftFrames = {5};
    card.Findings.MedianBrightness = 100;
    const std::string html = PageCard(card, 0);

    const std::vector<std::string> expected{
        // Brightness: the top is 105; half the median, 50, lies at
        // 96 - 50 / 105 x 88 = 54.1; frame 3 at x 44 + 2 / 4 x 188 = 138,
        // its 40 at 96 - 40 / 105 x 88 = 62.5.
        R"(<path class="level" d="M44.0 54.1H232.0"/>)",
        R"(<circle class="flag" cx="138.0" cy="62.5" r="2.5"/>)",
        // Sharpness: the top is 2.1; frame 2 at x 44 + 188 / 4 = 91, its 2 at
        // 96 - 2 / 2.1 x 88 = 12.2.
        R"(<path class="best" d="M91.0 8.0V96.0"/>)",
        R"(<circle class="best" cx="91.0" cy="12.2" r="3.0"/>)",
        // The track: scale min(224 / 200, 104 / 100) = 1.04, the frame
        // 208 x 104 from (16, 8), its band 10.4 and 5.2 wide; frame 5's
        // centre (5, 50) at (16 + 5.5 x 1.04, 8 + 50.5 x 1.04).
        R"(<path class="edge" d="M16.0 8.0H224.0V112.0H16.0ZM26.4 13.2H213.6V106.8H26.4Z"/>)",
        R"(<circle class="flag" cx="21.7" cy="60.5" r="2.5"/>)",
    };
    for (const std::string& element : expected) EXPECT_NE(html.find(element), std::string::npos) << element;
    // One cloud frame and one drifting frame flagged, nothing else.
    std::size_t flags = 0;
    for (std::size_t at = 0; (at = html.find(R"(class="flag")", at)) != std::string::npos; ++at) ++flags;
    EXPECT_EQ(flags, 2u);
}

}  // namespace
}  // namespace quorvale::testing
