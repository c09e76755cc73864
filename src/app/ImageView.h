#pragma once
// ImgView321: shows the current image fitted into its image area (the view
// less a 17-pixel strip at the right and at the bottom, where the always-shown
// scroll bars sit; they never have anything to scroll). An image that fits is
// drawn pixel for pixel, a larger one shrunk by nearest-pixel sampling with
// its aspect ratio kept, centred, opaque; the rest is the window's face
// colour. ImgDisplay: the picture control inside it, which never shows
// anything.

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
    // Copies the bitmap's size and pixels (alpha dropped: the view draws
    // opaque); the view repaints by itself.
    void SetBitmap(const TBitmap32& bitmap);
    // The image as shown, 0xffRRGGBB; null until the first bitmap.
    const QImage& Image() const { return image_; }
    // Where the image is drawn at the view's present size.
    DrawRect ImageRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceScrollBars();

    QImage image_;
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
