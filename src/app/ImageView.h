#pragma once
// ImgView321: shows the current image fitted into its image area (the view
// less a 17-pixel strip at the right and at the bottom, where the always-shown
// scroll bars sit; they never have anything to scroll). An image that fits is
// drawn pixel for pixel, a larger one shrunk by nearest-pixel sampling with
// its aspect ratio kept, centred, opaque; the rest is the window's face
// colour. ImgDisplay: the picture control inside it, which never shows
// anything.

#include <utility>

#include <QImage>
#include <QWidget>

#include "platform/Bitmap32.h"
#include "player/ViewFit.h"

class QScrollBar;

namespace quorvale {

class ImageView : public QWidget {
    Q_OBJECT
public:
    explicit ImageView(QWidget* parent = nullptr);
    // Takes the bitmap's size and pixels; the view repaints by itself. The
    // moving overload spares the copy of a frame during playback.
    void SetBitmap(const TBitmap32& bitmap) { SetBitmap(TBitmap32(bitmap)); }
    void SetBitmap(TBitmap32&& bitmap);
    // The storage of the image shown before the present one, handed out for
    // decoding the next frame into (empty when there is none). Its pixels are
    // not shown and do not matter.
    TBitmap32 TakeSpareBitmap() { return std::exchange(spare_, TBitmap32()); }
    // The image as shown at full size, opaque (0xffRRGGBB); null until the
    // first bitmap.
    QImage Image() const;
    // Where the image is drawn at the view's present size.
    DrawRect ImageRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceScrollBars();
    // The fitted picture for the present size, made on first paint: one
    // nearest-pixel pass straight from the bitmap, alpha dropped.
    const QImage& Fitted();

    TBitmap32 bitmap_;
    TBitmap32 spare_;
    QImage fitted_;
    bool fittedCurrent_ = false;  // fitted_ shows bitmap_ (its storage is reused)
    QScrollBar* horizontal_ = nullptr;
    QScrollBar* vertical_ = nullptr;
};

class ImageDisplay : public QWidget {
    Q_OBJECT
public:
    explicit ImageDisplay(QWidget* parent = nullptr) : QWidget(parent) {}
    bool Stretch = false;
    bool Proportional = false;
};

}  // namespace quorvale
