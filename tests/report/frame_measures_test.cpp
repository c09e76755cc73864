// The frame measures against what they promise on a plane of levels:
// sharpness that ranks seeing and ignores brightness, a centre that is the
// object's, a brightness that is the plane's mean. (Through the cells the
// report measures, with noise: cell_luminance_test.cpp.)

#include <cmath>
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
