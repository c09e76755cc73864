// A frame's luminance in 2 x 2 cells, read from its samples: every layout,
// depth and byte order against the luminance of a flat colour, the cells of
// odd and tiny frames and of a frame cut short, and the measures' promises
// kept through the cells as the report takes them.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/PlanetScene.h"
#include "../support/SerCaptureBuilder.h"
#include "../support/TempFolder.h"
#include "report/CellLuminance.h"
#include "report/FrameMeasures.h"
#include "ser/SerCapture.h"

namespace quorvale::testing {
namespace {

// The cells of frame `index` of `capture`, written to a file and read back.
CellPlane Cells(const SerCaptureBuilder& capture, std::int64_t index = 0, std::size_t cutBytes = 0) {
    TempFolder folder;
    const std::string bytes = capture.Bytes();
    const std::string path = folder.Write("c.ser", bytes.substr(0, bytes.size() - cutBytes));
    ReadOnlyFile file(path);
    SerHeader header = ReadSerHeader(file);
    CellPlane plane;
    ReadCellLuminance(file, header, index, plane);
    return plane;
}

struct FlatCase {
    std::string name;
    std::int32_t colorId;
    int depth;
    bool bigEndian;
    int red, green, blue;  // the field's samples (one value for mono)
    int level;             // the cells' luminance
};

// A frame of `width` x `height` pixels of one colour: for Bayer ids, each
// site holds its colour's sample.
SerCaptureBuilder FlatField(const FlatCase& c, int width, int height) {
    SerCaptureBuilder capture;
    capture.ColorId = c.colorId;
    capture.Width = width;
    capture.Height = height;
    capture.Depth = c.depth;
    capture.BigEndian = c.bigEndian;
    // Which colour each site of a 2 x 2 pattern holds: 0 red, 1 green, 2 blue.
    const int pattern[4][4] = {{0, 1, 1, 2}, {1, 0, 2, 1}, {1, 2, 0, 1}, {2, 1, 1, 0}};
    const int rgb[3] = {c.red, c.green, c.blue};
    std::vector<std::uint16_t> samples;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (c.colorId == 100 || c.colorId == 101) {
                const bool bgr = c.colorId == 101;
                samples.insert(samples.end(), {std::uint16_t(rgb[bgr ? 2 : 0]), std::uint16_t(c.green),
                                               std::uint16_t(rgb[bgr ? 0 : 2])});
            } else if (c.colorId >= 8 && c.colorId <= 11) {
                samples.push_back(std::uint16_t(rgb[pattern[c.colorId - 8][(y % 2) * 2 + x % 2]]));
            } else {
                samples.push_back(std::uint16_t(c.red));
            }
        }
    capture.Frames.push_back(samples);
    return capture;
}

class FlatFields : public ::testing::TestWithParam<FlatCase> {};

TEST_P(FlatFields, EveryCellHasTheColoursLuminance) {
    // 7 x 5: the last column and row belong to no cell.
    const CellPlane plane = Cells(FlatField(GetParam(), 7, 5));
    ASSERT_EQ(plane.Cell, 2);
    ASSERT_EQ(plane.Width, 3);
    ASSERT_EQ(plane.Height, 2);
    for (const std::uint8_t level : plane.Levels) EXPECT_NEAR(level, GetParam().level, 1);
}

// Luminance 0.2126 R + 0.7152 G + 0.0722 B of 0-255 samples, mapped by depth.
INSTANTIATE_TEST_SUITE_P(
    Layouts, FlatFields,
    ::testing::Values(FlatCase{"mono_8", 0, 8, false, 200, 0, 0, 200}, FlatCase{"mono_1", 0, 1, false, 1, 0, 0, 255},
                      FlatCase{"mono_12_little_endian", 0, 12, false, 2048, 0, 0, 128},
                      FlatCase{"mono_16_big_endian", 0, 16, true, 16384, 0, 0, 64},
                      FlatCase{"mono_12_above_the_maximum_is_white", 0, 12, false, 60000, 0, 0, 255},
                      FlatCase{"cmy_bayer_read_as_mono", 16, 8, false, 90, 0, 0, 90},
                      FlatCase{"unknown_id_read_as_mono", 7, 8, false, 33, 0, 0, 33},
                      FlatCase{"rgb_8", 100, 8, false, 255, 0, 0, 54}, FlatCase{"bgr_8", 101, 8, false, 255, 0, 0, 54},
                      FlatCase{"rgb_16_big_endian", 100, 16, true, 0, 65535, 0, 182},
                      FlatCase{"bayer_rggb_12", 8, 12, false, 4095, 2048, 0, 145},
                      FlatCase{"bayer_grbg_12", 9, 12, false, 4095, 2048, 0, 145},
                      FlatCase{"bayer_gbrg_12", 10, 12, false, 4095, 2048, 0, 145},
                      FlatCase{"bayer_bggr_16_big_endian", 11, 16, true, 0, 0, 65535, 18}),
    [](const auto& info) { return info.param.name; });

// Every mean of four 8-bit samples to its level: rounded, halves up, as
// the decoder maps samples.
TEST(CellLuminance, EveryCellIsItsSamplesMeanRounded) {
    SerCaptureBuilder capture;
    capture.Width = 2 * (4 * 255 + 1);
    capture.Height = 2;
    std::vector<std::uint16_t> frame(std::size_t(capture.Width) * 2);
    for (int sum = 0; sum <= 4 * 255; ++sum)
        for (int i = 0; i < 4; ++i)  // the sum spread over the cell's four samples
            frame[std::size_t(i / 2) * std::size_t(capture.Width) + std::size_t(2 * sum + i % 2)] =
                std::uint16_t(std::clamp(sum - i * 255, 0, 255));
    capture.Frames = {frame};
    const CellPlane plane = Cells(capture);
    for (int sum = 0; sum <= 4 * 255; ++sum) ASSERT_EQ(plane.Levels[std::size_t(sum)], (sum + 2) / 4) << "sum " << sum;
}

// Exact levels of small frames, worked out by hand from the weights in
// 256ths (red 54, green 183, blue 19; a Bayer cell's red and blue sites count
// twice, of 512) and the depth's maximum, rounded to nearest, halves up.
struct LevelCase {
    std::string name;
    std::int32_t colorId;
    int depth;
    int width, height;
    std::vector<std::uint16_t> samples;  // row by row, three per pixel for RGB and BGR
    int cell;                            // pixels per cell side
    int cellsAcross;
    std::vector<std::uint8_t> levels;
};

class CellLevels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(CellLevels, AreTheWeightedMeansRounded) {
    const LevelCase& c = GetParam();
    SerCaptureBuilder capture;
    capture.ColorId = c.colorId;
    capture.Width = c.width;
    capture.Height = c.height;
    capture.Depth = c.depth;
    capture.Frames.push_back(c.samples);
    const CellPlane plane = Cells(capture);
    EXPECT_EQ(plane.Cell, c.cell);
    EXPECT_EQ(plane.Width, c.cellsAcross);
    EXPECT_EQ(plane.Levels, c.levels);
}

// Frames of 6 x 2 pixels, three cells: red, green and blue alone at 255,
// in the order RGB and BGR store them.
const std::vector<std::uint16_t> kRgbPrimaries{255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255,
                                               255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255};
const std::vector<std::uint16_t> kBgrPrimaries{0, 0, 255, 0, 0, 255, 0, 255, 0, 0, 255, 0, 255, 0, 0, 255, 0, 0,
                                               0, 0, 255, 0, 0, 255, 0, 255, 0, 0, 255, 0, 255, 0, 0, 255, 0, 0};
// Frames of 6 x 2 Bayer sites, three cells: the red site alone, the blue
// site alone, both green sites, for each phase.
const std::vector<std::uint16_t> kRggbPrimaries{255, 0, 0, 0, 0, 255, /**/ 0, 0, 0, 255, 255, 0};
const std::vector<std::uint16_t> kGrbgPrimaries{0, 255, 0, 0, 255, 0, /**/ 0, 0, 255, 0, 0, 255};
const std::vector<std::uint16_t> kGbrgPrimaries{0, 0, 0, 255, 255, 0, /**/ 255, 0, 0, 0, 0, 255};
const std::vector<std::uint16_t> kBggrPrimaries{0, 0, 255, 0, 0, 255, /**/ 0, 255, 0, 0, 255, 0};
// Four cells of 8-bit mono whose sums are 1, 2, 3 and 6.
const std::vector<std::uint16_t> kQuarters{0, 0, 0, 0, 0, 1, 1, 1, /**/ 0, 1, 1, 1, 1, 1, 1, 3};
// Two cells, of the levels just below and at the middle of 12 and 16 bits.
const std::vector<std::uint16_t> kMiddle12{2047, 2047, 2048, 2048, 2047, 2047, 2048, 2048};
const std::vector<std::uint16_t> kMiddle16{32767, 32767, 32768, 32768, 32767, 32767, 32768, 32768};

INSTANTIATE_TEST_SUITE_P(
    HandWorked, CellLevels,
    ::testing::Values(
        // Means 0.25, 0.5, 0.75, 1.5.
        LevelCase{"mono_8_quarters_and_halves", 0, 8, 8, 2, kQuarters, 2, 4, {0, 1, 1, 2}},
        // 2047 x 255 / 4095 = 127.47, 2048 x 255 / 4095 = 127.53.
        LevelCase{"mono_12_either_side_of_a_half", 0, 12, 4, 2, kMiddle12, 2, 2, {127, 128}},
        // 32767 x 255 / 65535 = 127.498, 32768 x 255 / 65535 = 127.502.
        LevelCase{"mono_16_either_side_of_a_half", 0, 16, 4, 2, kMiddle16, 2, 2, {127, 128}},
        // 54, 183, 19 x 255 / 256 = 53.79, 182.29, 18.93.
        LevelCase{"rgb_each_primary_alone", 100, 8, 6, 2, kRgbPrimaries, 2, 3, {54, 182, 19}},
        LevelCase{"bgr_each_primary_alone", 101, 8, 6, 2, kBgrPrimaries, 2, 3, {54, 182, 19}},
        // 108, 38, 366 x 255 / 512 = 53.79, 18.93, 182.29.
        LevelCase{"bayer_rggb_each_primary_alone", 8, 8, 6, 2, kRggbPrimaries, 2, 3, {54, 19, 182}},
        LevelCase{"bayer_grbg_each_primary_alone", 9, 8, 6, 2, kGrbgPrimaries, 2, 3, {54, 19, 182}},
        LevelCase{"bayer_gbrg_each_primary_alone", 10, 8, 6, 2, kGbrgPrimaries, 2, 3, {54, 19, 182}},
        LevelCase{"bayer_bggr_each_primary_alone", 11, 8, 6, 2, kBggrPrimaries, 2, 3, {54, 19, 182}},
        // A red site of 8190 in a 12-bit capture counts as 4095: 54, not 108.
        LevelCase{"bayer_12_above_the_maximum_counts_as_the_maximum", 8, 12, 2, 2, {8190, 0, 0, 0}, 2, 1, {54}},
        // The smallest frame with a cell of 2 x 2: (10 + 20 + 30 + 41) / 4 = 25.25.
        LevelCase{"two_by_two_is_one_cell", 0, 8, 2, 2, {10, 20, 30, 41}, 2, 1, {25}},
        // One pixel high: cells of one pixel, each still weighed by its colours.
        LevelCase{"rgb_one_pixel_high", 100, 8, 2, 1, {255, 0, 0, 0, 0, 255}, 1, 2, {54, 19}},
        // One pixel wide: a Bayer capture has no whole unit, its samples count as they are.
        LevelCase{"bayer_one_pixel_wide_reads_as_mono", 8, 8, 1, 3, {200, 100, 7}, 1, 1, {200, 100, 7}}),
    [](const auto& info) { return info.param.name; });

TEST(CellLuminance, FramesOfOnePixelAcrossHaveCellsOfOnePixel) {
    const FlatCase white{"", 8, 8, false, 255, 255, 255, 255};
    for (const auto& [width, height] : {std::pair{1, 5}, std::pair{5, 1}, std::pair{1, 1}}) {
        const CellPlane plane = Cells(FlatField(white, width, height));
        EXPECT_EQ(plane.Cell, 1);
        EXPECT_EQ(plane.Width, width);
        EXPECT_EQ(plane.Height, height);
        for (const std::uint8_t level : plane.Levels) EXPECT_EQ(level, 255);
    }
}

// Rows repeated from the row above count when they have detail, also where
// the repeat falls on the first row of a band of the read; flat rows that
// repeat by nature do not, nor does the odd last row, which no cell covers.
TEST(CellLuminance, RowsRepeatedFromTheRowAboveAreCounted) {
    SerCaptureBuilder capture;
    capture.Width = 1920;
    capture.Height = 301;
    capture.Depth = 16;
    std::vector<std::uint16_t> frame(std::size_t(1920) * 301);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = std::uint16_t((i * 2654435761u) >> 7);
    const auto copyRow = [&](int to) {
        std::copy_n(frame.begin() + std::ptrdiff_t(to - 1) * 1920, 1920, frame.begin() + std::ptrdiff_t(to) * 1920);
    };
    // Rows 0-9 flat black (repeating by nature); a band of the read holds
    // 4 x 128 KiB of whole cell rows, 136 rows of 3840 bytes.
    std::fill_n(frame.begin(), 10 * 1920, std::uint16_t(0));
    for (const int row : {57, 136, 200, 300}) copyRow(row);
    capture.Frames = {frame};
    TempFolder folder;
    const std::string path = folder.Write("c.ser", capture.Bytes());
    ReadOnlyFile file(path);
    CellPlane plane;
    RowRepeats repeats;
    ReadCellLuminance(file, ReadSerHeader(file), 0, plane, repeats);
    EXPECT_EQ(repeats.Rows, 3);
    EXPECT_EQ(repeats.First, 57);
    CellPlane plain;
    ReadCellLuminance(file, ReadSerHeader(file), 0, plain);
    EXPECT_EQ(plain.Levels, plane.Levels);
}

TEST(CellLuminance, CellsTheFileLacksAreBlack) {
    // 4 x 4 16-bit mono, 32 bytes: cut 9 bytes into its third row.
    const FlatCase gray{"", 0, 16, false, 65535, 0, 0, 255};
    const CellPlane plane = Cells(FlatField(gray, 4, 4), 0, 9);
    EXPECT_EQ(plane.Levels, (std::vector<std::uint8_t>{255, 255, 128, 64}));
    // A frame past the end of the file is black.
    SerCaptureBuilder declared = FlatField(gray, 4, 4);
    declared.FramesDeclared = 3;
    EXPECT_EQ(Cells(declared, 2).Levels, std::vector<std::uint8_t>(4, 0));
}

// ---- The measures through the cells --------------------------------------------

struct SceneCase {
    std::string name;
    std::int32_t colorId;
    int depth;
    PlanetScene scene;
};

// The scene as a capture of `colorId`: gray samples everywhere, so every
// Bayer site and every RGB channel holds the scene's level.
FrameMeasures MeasureCells(const SceneCase& c, const PlanetScene& scene) {
    SerCaptureBuilder capture;
    capture.ColorId = c.colorId;
    capture.Width = scene.Width;
    capture.Height = scene.Height;
    capture.Depth = c.depth;
    std::vector<std::uint16_t> samples;
    for (const std::uint16_t v : SceneSamples(RenderScene(scene), c.depth))
        samples.insert(samples.end(), c.colorId == 100 ? 3 : 1, v);
    capture.Frames.push_back(samples);
    const CellPlane plane = Cells(capture);
    FrameMeasures m = MeasureFrame({plane.Width, plane.Height, 1, plane.Levels.data(), plane.Width});
    if (m.X) m.X = plane.FrameCoordinate(*m.X);
    if (m.Y) m.Y = plane.FrameCoordinate(*m.Y);
    return m;
}

PlanetScene Noisy(double noise) {
    PlanetScene s;
    s.Noise = noise;
    s.CentreX = 70.3;
    s.CentreY = 55.8;
    return s;
}

class CellMeasures : public ::testing::TestWithParam<SceneCase> {};

TEST_P(CellMeasures, KeepTheirPromises) {
    const SceneCase& c = GetParam();
    const FrameMeasures sharp = MeasureCells(c, c.scene);

    PlanetScene blurred = c.scene;
    blurred.BlurSigma = 1.5;
    EXPECT_LT(MeasureCells(c, blurred).Sharpness, 0.8 * sharp.Sharpness);

    PlanetScene brighter = c.scene;
    brighter.Gain = 1.2;
    EXPECT_NEAR(MeasureCells(c, brighter).Sharpness / sharp.Sharpness, 1.0, 0.05);

    PlanetScene flat = c.scene;
    flat.Disc = flat.Sky = 100;
    flat.Noise = 20;
    EXPECT_LT(MeasureCells(c, flat).Sharpness, sharp.Sharpness);

    ASSERT_TRUE(sharp.X && sharp.Y);
    EXPECT_NEAR(*sharp.X, c.scene.CentreX, 0.3);
    EXPECT_NEAR(*sharp.Y, c.scene.CentreY, 0.3);
}

INSTANTIATE_TEST_SUITE_P(Scenes, CellMeasures,
                         ::testing::Values(SceneCase{"mono_8", 0, 8, Noisy(1)}, SceneCase{"mono_16", 0, 16, Noisy(2)},
                                           SceneCase{"rgb_8", 100, 8, Noisy(1)},
                                           SceneCase{"bayer_rggb_12", 8, 12, Noisy(1)},
                                           SceneCase{"small_disc", 0, 12,
                                                     [] {
                                                         PlanetScene s = Noisy(1);
                                                         s.Radius = 8;
                                                         return s;
                                                     }()}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorvale::testing
