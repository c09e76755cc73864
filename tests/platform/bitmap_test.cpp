/*
 * Checks the pixel buffer of TBitmap32 by writing through its bounds-checked calls and reading the
 * raw words back.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/Bitmap32.h"

namespace quorvale {
namespace {

TEST(Bitmap32, SetSizeZeroFillsAndAddressesRowMajor) {
    TBitmap32 bitmap;
    bitmap.SetSize(3, 2);
    // Dirties all six pixels, so the same-size SetSize below must zero them again.
    bitmap.Clear(Color32(1, 2, 3));
    bitmap.SetSize(3, 2);
    for (std::size_t i = 0; i < bitmap.PixelCount(); ++i) EXPECT_EQ(bitmap.Bits()[i], 0u);

    bitmap.SetPixelS(2, 1, Color32(10, 20, 30, 40));
    EXPECT_EQ(bitmap.Bits()[1 * 3 + 2], 0x280A141Eu);  // alpha on top, blue low
    EXPECT_EQ(bitmap.ScanLine(1)[2], bitmap.PixelS(2, 1));
}

TEST(Bitmap32, SafeAccessorsIgnoreOutsideCoordinates) {
    TBitmap32 bitmap(2, 2);
    bitmap.SetPixelS(-1, 0, 7);
    bitmap.SetPixelS(0, 2, 7);
    // Unchecked, x = 2 in row 0 would land on index 2, which is pixel (0, 1); the loop below would
    // see it.
    bitmap.SetPixelS(2, 0, 7);
    EXPECT_EQ(bitmap.PixelS(5, 5), 0u);
    for (std::size_t i = 0; i < bitmap.PixelCount(); ++i) EXPECT_EQ(bitmap.Bits()[i], 0u);
}

TEST(Bitmap32, FillRectIsClippedAndExcludesRightAndBottomEdges) {
    TBitmap32 bitmap(4, 3);
    // Clipped to columns 0 to 1 and rows 1 to 2.
    bitmap.FillRectS(-5, 1, 2, 99, 9);
    EXPECT_EQ(bitmap.PixelS(0, 0), 0u);
    EXPECT_EQ(bitmap.PixelS(1, 1), 9u);
    EXPECT_EQ(bitmap.PixelS(1, 2), 9u);
    EXPECT_EQ(bitmap.PixelS(2, 1), 0u);
}

TEST(Bitmap32, NegativeOrHugeSizesThrowAndLeaveNoHalfState) {
    TBitmap32 bitmap(2, 2);
    EXPECT_THROW(bitmap.SetSize(-1, 5), std::length_error);
    EXPECT_EQ(bitmap.Width(), 2);
    EXPECT_THROW(bitmap.SetSize(0x7FFFFFFF, 0x7FFFFFFF), std::exception);
    // Holds whichever size the failed call leaves, as long as dimensions and buffer agree.
    EXPECT_EQ(bitmap.Width() * bitmap.Height(), int(bitmap.PixelCount()));
}

}  // namespace
}  // namespace quorvale
