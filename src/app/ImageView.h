#pragma once
// ImgView321: shows the current image fitted into its image area (the view
// less a 17-pixel strip at the right and at the bottom, where the always-shown
// scroll bars sit). ImgDisplay: the picture control inside it, which never
// shows anything.

#include <QImage>
#include <QWidget>

#include "platform/Bitmap32.h"

namespace quorvale {

class ImageView : public QWidget {
    Q_OBJECT
public:
    explicit ImageView(QWidget* parent = nullptr);
    // Copies the bitmap's size and pixels; the view repaints by itself.
    void SetBitmap(const TBitmap32& bitmap);
    const QImage& Image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

class ImageDisplay : public QWidget {
    Q_OBJECT
public:
    explicit ImageDisplay(QWidget* parent = nullptr) : QWidget(parent) {}
    bool Stretch = false;
    bool Proportional = false;
};

}  // namespace quorvale
