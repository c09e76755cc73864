#pragma once
// FOND321: the background layer. It owns a 32-bit bitmap, drawn pixel for
// pixel at its top-left corner and opaque; where the bitmap does not reach,
// the highlight colour shows.

#include <QWidget>

#include "platform/Bitmap32.h"

namespace quorvale {

// Fills `bitmap` with the window's teal-to-grey gradient at width x height.
// A zero width or height leaves the bitmap as it was.
void PaintGradient(TBitmap32& bitmap, int width, int height);

class GradientLayer : public QWidget {
    Q_OBJECT
public:
    explicit GradientLayer(QWidget* parent = nullptr);

    TBitmap32& Bitmap() { return bitmap_; }
    const TBitmap32& Bitmap() const { return bitmap_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TBitmap32 bitmap_;
};

}  // namespace quorvale
