/*
 * Fills a bitmap with a left-to-right colour ramp, column by column, and paints the layer's own
 * bitmap unscaled. Changing the bitmap through Bitmap() schedules no repaint; the caller must do
 * that.
 */
#include "app/GradientLayer.h"

#include <QImage>
#include <QPainter>

namespace quorvale {

void PaintGradient(TBitmap32& bitmap, int width, int height) {
    if (width <= 0 || height <= 0) return;
    constexpr int kStart[3] = {0x00, 0x80, 0x80};
    constexpr int kEnd[3] = {0xC0, 0xC0, 0xC0};
    bitmap.SetSize(width, height);
    bitmap.Clear(Color32(255, 255, 255));
    // 32-bit arithmetic: 255 * width stays far below overflow for any screen.
    for (int x = 0; x < width; ++x) {
        int channel[3];
        // Weighted mean of both ends: at width 4, red is 96 at x = 2 and 144 in the last column,
        // so the end colour itself is never reached.
        for (int c = 0; c < 3; ++c) channel[c] = (kStart[c] * (width - x) + kEnd[c] * x) / width;
        bitmap.FillRectS(x, 0, x + 1, height, Color32(channel[0], channel[1], channel[2]));
    }
}

GradientLayer::GradientLayer(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GradientLayer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Qt clears nothing beforehand for an opaque widget, so the whole rectangle is filled first.
    painter.fillRect(rect(), palette().color(QPalette::Highlight));
    if (bitmap_.Empty()) return;
    // The bitmap's pixel layout is ARGB32; its alpha is not blended.
    const QImage image(reinterpret_cast<const uchar*>(bitmap_.Bits()), bitmap_.Width(), bitmap_.Height(),
                       bitmap_.Width() * 4, QImage::Format_RGB32);
    painter.drawImage(QPoint(0, 0), image);
}

}  // namespace quorvale
