// The frame measures against what they promise on a plane of levels:
// sharpness that ranks seeing and ignores brightness, a centre that is the
// object's, a brightness that is the plane's mean. (Through the cells the
// report measures, with noise: cell_luminance_test.cpp.)

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "../support/PlanetScene.h"
#include "../support/TestAids.h"
#include "report/FrameMeasures.h"

namespace quorvale::testing {
namespace {

struct Frame8 {
    int Width = 0, Height = 0, Channels = 1;
    std::vector<std::uint8_t> Samples;
    PixelView View() const { return {Width, Height, Channels, Samples.data(), std::ptrdiff_t(Width) * Channels}; }
};

// The scene in gray, or in colour with the same luminance pattern tinted
// as Jupiter is (red and green above blue).
Frame8 Draw(const PlanetScene& scene, int channels = 1) {
    const std::vector<std::uint16_t> levels = SceneSamples(RenderScene(scene), 8);
    Frame8 frame{scene.Width, scene.Height, channels, {}};
    for (const std::uint16_t v : levels) {
        if (channels == 1) {
            frame.Samples.push_back(std::uint8_t(v));
        } else {
            frame.Samples.push_back(std::uint8_t(std::min(255, v * 11 / 10)));
            frame.Samples.push_back(std::uint8_t(v));
            frame.Samples.push_back(std::uint8_t(v * 7 / 10));
        }
    }
    return frame;
}

FrameMeasures Measure(const PlanetScene& scene, int channels = 1) {
    return MeasureFrame(Draw(scene, channels).View());
}

struct SceneCase {
    std::string name;
    PlanetScene scene;
    int channels = 1;
};

PlanetScene With(PlanetScene s, void (*change)(PlanetScene&)) {
    change(s);
    return s;
}

const SceneCase kScenes[] = {
    {"banded_disc", {}},
    {"small_disc", With({}, [](PlanetScene& s) { s.Radius = 7; })},
    {"large_disc",
     With({},
          [](PlanetScene& s) { s.Width = 320, s.Height = 240, s.CentreX = 150.3, s.CentreY = 130.6, s.Radius = 95; })},
    {"noisy_disc", With({}, [](PlanetScene& s) { s.Noise = 4; })},
    {"colour_disc", {}, 3},
    {"disc_half_out_of_the_frame", With({}, [](PlanetScene& s) { s.CentreX = 150; })},
    // Faint 8-bit frames hold their smooth slopes as steps of one level; read
    // noise, which every camera has, keeps the steps from passing for detail.
    {"faint_disc", With({}, [](PlanetScene& s) { s.Disc = 40, s.Sky = 3, s.Noise = 1; })},
};

class SceneMeasures : public ::testing::TestWithParam<SceneCase> {};

TEST_P(SceneMeasures, BlurOfOnePointFivePixelsRanksLower) {
    PlanetScene blurred = GetParam().scene;
    blurred.BlurSigma = 1.5;
    const double sharp = Measure(GetParam().scene, GetParam().channels).Sharpness;
    EXPECT_LT(Measure(blurred, GetParam().channels).Sharpness, 0.8 * sharp);
}

TEST_P(SceneMeasures, TwentyPercentBrighterChangesSharpnessByLessThanFivePercent) {
    PlanetScene brighter = GetParam().scene;
    brighter.Gain = 1.2;
    const double base = Measure(GetParam().scene, GetParam().channels).Sharpness;
    ASSERT_GT(base, 0);
    EXPECT_NEAR(Measure(brighter, GetParam().channels).Sharpness / base, 1.0, 0.05);
}

TEST_P(SceneMeasures, CentreOfTheVisibleDisc) {
    const PlanetScene& s = GetParam().scene;
    const FrameMeasures m = Measure(s, GetParam().channels);
    ASSERT_TRUE(m.X && m.Y);
    if (s.CentreX + s.Radius > s.Width) {
        // Only the part inside the frame counts: its centre lies inward.
        EXPECT_LT(*m.X, s.CentreX);
        EXPECT_GT(*m.X, s.CentreX - s.Radius);
        return;
    }
    const double tolerance = s.Noise > 0 ? 0.3 : 0.1;
    EXPECT_NEAR(*m.X, s.CentreX, tolerance);
    EXPECT_NEAR(*m.Y, s.CentreY, tolerance);
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneMeasures, ::testing::ValuesIn(kScenes),
                         [](const auto& info) { return info.param.name; });

// Tiny frames measured by hand: the luminance of each primary, Otsu's
// threshold where a range of levels ties, the weighted centroid, and the
// sharpness (mean of gx² + gy² over the box, with gx and gy central
// differences and the edges repeated, over 4, over the mean squared). The
// box reaches 4 pixels past the object, so it is the whole of these frames.
struct HandCase {
    std::string name;
    int width, height, channels;
    std::vector<std::uint8_t> samples;
    double brightness;
    std::optional<double> x, y;
    double sharpness;
};

class HandMeasured : public ::testing::TestWithParam<HandCase> {};

TEST_P(HandMeasured, Exactly) {
    const HandCase& c = GetParam();
    const Frame8 frame{c.width, c.height, c.channels, c.samples};
    const FrameMeasures m = MeasureFrame(frame.View());
    EXPECT_DOUBLE_EQ(m.Brightness, c.brightness);
    ASSERT_EQ(m.X.has_value(), c.x.has_value());
    ASSERT_EQ(m.Y.has_value(), c.y.has_value());
    if (c.x) EXPECT_DOUBLE_EQ(*m.X, *c.x);
    if (c.y) EXPECT_DOUBLE_EQ(*m.Y, *c.y);
    EXPECT_DOUBLE_EQ(m.Sharpness, c.sharpness);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, HandMeasured,
    ::testing::Values(
        // Rec. 709 in 256ths, rounded: (54 x 255 + 128) / 256 = 54.29,
        // (183 x 255 + 128) / 256 = 182.79, (19 x 255 + 128) / 256 = 19.43.
        HandCase{"red_alone", 1, 1, 3, {255, 0, 0}, 54, {}, {}, 0},
        HandCase{"green_alone", 1, 1, 3, {0, 255, 0}, 182, {}, {}, 0},
        HandCase{"blue_alone", 1, 1, 3, {0, 0, 255}, 19, {}, {}, 0},
        // Levels 0 0 100 200: every t from 0 to 99 splits them alike
        // (2 x 2 x 150²), the middle one is 49; weights 51 and 151 at x = 2
        // and 3 give x = 555 / 202. gx = 0, 100, 200, 100: 60000 / 4 / 4 over
        // 75² = 2 / 3.
        HandCase{"row_whose_threshold_ties", 4, 1, 1, {0, 0, 100, 200}, 75, 555.0 / 202, 0, 2.0 / 3},
        HandCase{"column_whose_threshold_ties", 1, 4, 1, {0, 0, 100, 200}, 75, 0, 555.0 / 202, 2.0 / 3},
        // One pixel of 90 amid 0: gx² + gy² sums to 4 x 8100, over 9 pixels
        // and 4: 900, over 10² = 9.
        HandCase{"one_bright_pixel", 3, 3, 1, {0, 0, 0, 0, 90, 0, 0, 0, 0}, 10, 1, 1, 9},
        // 0 0 100 201 over 0 0 0 0: threshold 49 as above, weights 51 and 152
        // give x = 558 / 203; gx² sums to 10000 + 40401 + 10201 and gy² to
        // twice 10000 + 40401: 161404 / 8 / 4 over 37.625² = 322808 / 90601.
        HandCase{"two_rows", 4, 2, 1, {0, 0, 100, 201, 0, 0, 0, 0}, 37.625, 558.0 / 203, 0, 322808.0 / 90601}),
    [](const auto& info) { return info.param.name; });

TEST(FrameMeasures, StarsAndHotPixelsDoNotMoveTheCentre) {
    PlanetScene scene;
    scene.CentreX = 60.25;
    scene.CentreY = 70.5;
    Frame8 frame = Draw(scene);
    for (const auto& [x, y] : {std::pair{3, 4}, {150, 10}, {155, 115}, {5, 110}, {120, 20}})
        frame.Samples[std::size_t(y * frame.Width + x)] = 255;
    const FrameMeasures m = MeasureFrame(frame.View());
    ASSERT_TRUE(m.X && m.Y);
    EXPECT_NEAR(*m.X, 60.25, 0.5);
    EXPECT_NEAR(*m.Y, 70.5, 0.5);
}

TEST(FrameMeasures, ColourOfEqualChannelsMeasuresAsGray) {
    const Frame8 gray = Draw({});
    Frame8 colour{gray.Width, gray.Height, 3, {}};
    for (const std::uint8_t v : gray.Samples) colour.Samples.insert(colour.Samples.end(), {v, v, v});
    const FrameMeasures a = MeasureFrame(gray.View()), b = MeasureFrame(colour.View());
    EXPECT_DOUBLE_EQ(a.Brightness, b.Brightness);
    EXPECT_DOUBLE_EQ(a.Sharpness, b.Sharpness);
    EXPECT_EQ(a.X, b.X);
}

TEST(FrameMeasures, BrightnessIsTheMeanLuminance) {
    // Left half 40, right half 200; green weighs most in colour.
    Frame8 gray{4, 2, 1, {40, 40, 200, 200, 40, 40, 200, 200}};
    EXPECT_DOUBLE_EQ(MeasureFrame(gray.View()).Brightness, 120);
    Frame8 green{1, 1, 3, {0, 255, 0}};
    EXPECT_NEAR(MeasureFrame(green.View()).Brightness, 0.7152 * 255, 1);
}

TEST(FrameMeasures, AFrameOfOneLevelHasNoCentreAndNoDetail) {
    for (const std::uint8_t level : {0, 90, 255}) {
        const Frame8 flat{7, 5, 1, std::vector<std::uint8_t>(35, level)};
        const FrameMeasures m = MeasureFrame(flat.View());
        EXPECT_EQ(m.Brightness, level);
        EXPECT_FALSE(m.X || m.Y);
        EXPECT_EQ(m.Sharpness, 0);
    }
}

TEST(FrameMeasures, TinyFramesAndPaddedRows) {
    const Frame8 one{1, 1, 1, {7}};
    EXPECT_EQ(MeasureFrame(one.View()).Brightness, 7);
    // Rows 3 bytes apart, the third byte of each row not part of the frame.
    const std::vector<std::uint8_t> padded{10, 200, 99, 10, 200, 99};
    const FrameMeasures m = MeasureFrame({2, 2, 1, padded.data(), 3});
    EXPECT_DOUBLE_EQ(m.Brightness, 105);
    ASSERT_TRUE(m.X && m.Y);
    EXPECT_DOUBLE_EQ(*m.X, 1);
    EXPECT_DOUBLE_EQ(*m.Y, 0.5);
}

// The extent spans the disc, not the stars, hot pixels or a moon apart from
// it; a disc the frame cuts touches its edge.
TEST(FrameMeasures, TheObjectsExtentIsTheDiscAlone) {
    PlanetScene scene;
    scene.CentreX = 60.25;
    scene.CentreY = 70.5;
    Frame8 frame = Draw(scene);
    for (const auto& [x, y] : {std::pair{3, 4}, {150, 10}, {155, 115}, {5, 110}, {120, 20}})
        frame.Samples[std::size_t(y * frame.Width + x)] = 255;
    for (int y = 68; y < 73; ++y)
        for (int x = 100; x < 104; ++x) frame.Samples[std::size_t(y * frame.Width + x)] = 200;  // a moon
    const ObjectMeasures object = MeasureObject(frame.View());
    ASSERT_TRUE(object.Threshold && object.Measures.X && object.Measures.Y);
    EXPECT_EQ(object.Measures.X, MeasureFrame(frame.View()).X);
    const auto extent = FindObjectExtent(frame.View(), *object.Threshold, *object.Measures.X, *object.Measures.Y);
    ASSERT_TRUE(extent);
    EXPECT_NEAR(extent->X0, 60.25 - 30, 1.5);
    EXPECT_NEAR(extent->X1, 60.25 + 30, 1.5);
    EXPECT_NEAR(extent->Y0, 70.5 - 30, 1.5);
    EXPECT_NEAR(extent->Y1, 70.5 + 30, 1.5);
    EXPECT_FALSE(extent->Touches);
    // The box the measures look at holds the disc: the same extent.
    ASSERT_TRUE(object.Extent);
    EXPECT_EQ(std::tuple(object.Extent->X0, object.Extent->X1, object.Extent->Y0, object.Extent->Y1),
              std::tuple(extent->X0, extent->X1, extent->Y0, extent->Y1));

    scene.CentreX = 150;
    const Frame8 cut = Draw(scene);
    const ObjectMeasures cutObject = MeasureObject(cut.View());
    const auto cutExtent =
        FindObjectExtent(cut.View(), *cutObject.Threshold, *cutObject.Measures.X, *cutObject.Measures.Y);
    ASSERT_TRUE(cutExtent);
    EXPECT_EQ(cutExtent->X1, cut.Width - 1);
    EXPECT_TRUE(cutExtent->Touches);
    ASSERT_TRUE(cutObject.Extent);
    EXPECT_TRUE(cutObject.Extent->Touches);

    const Frame8 flat{7, 5, 1, std::vector<std::uint8_t>(35, 90)};
    EXPECT_FALSE(MeasureObject(flat.View()).Threshold);
    EXPECT_FALSE(FindObjectExtent(flat.View(), 90, 3, 2));
}

TEST(FrameMeasures, RefusesAViewThatIsNoFrame) {
    const std::uint8_t samples[12] = {};
    for (const PixelView& view :
         {PixelView{0, 2, 1, samples, 2}, PixelView{2, 0, 1, samples, 2}, PixelView{2, 2, 2, samples, 4},
          PixelView{2, 2, 3, samples, 5}, PixelView{2, 2, 1, nullptr, 2}})
        EXPECT_THROW(MeasureFrame(view), std::invalid_argument);
}

}  // namespace
}  // namespace quorvale::testing
