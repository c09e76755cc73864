#pragma once
// Where the image view draws an image. The image area is the view less a
// 17-pixel strip at the right and at the bottom, where the two scroll bars
// always sit (the image never exceeds the area, so they never scroll). An
// image that fits is drawn at its own size; a larger one is shrunk, never
// enlarged, keeping its aspect ratio; either is centred.

namespace quorvale {

inline constexpr int kScrollBarSize = 17;

struct AreaSize {
    int Width = 0;
    int Height = 0;
    bool operator==(const AreaSize&) const = default;
};

struct DrawRect {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const DrawRect&) const = default;
};

// The image area of a view of the given size (never negative).
AreaSize ImageAreaOf(int viewWidth, int viewHeight);

// The rectangle, within the image area, that the image is drawn into.
// Computed sides and offsets are rounded to the nearest pixel, an exact half
// to the even neighbour. An empty image or area gives an empty rectangle.
DrawRect FitImage(AreaSize area, int imageWidth, int imageHeight);

}  // namespace quorvale
