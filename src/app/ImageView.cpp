#include "app/ImageView.h"

#include <cstdint>
#include <vector>

#include <QPainter>
#include <QRegion>
#include <QScrollBar>

namespace quorvale {
namespace {

QScrollBar* MakeIdleScrollBar(Qt::Orientation orientation, QWidget* parent) {
    auto* bar = new QScrollBar(orientation, parent);
    bar->setRange(0, 0);  // the image never exceeds the area: nothing to scroll
    bar->setFocusPolicy(Qt::NoFocus);
    return bar;
}

}  // namespace

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    // paintEvent covers every pixel, so nothing behind the view needs painting
    // first (the window's gradient layer would otherwise redraw each frame).
    setAttribute(Qt::WA_OpaquePaintEvent);
    horizontal_ = MakeIdleScrollBar(Qt::Horizontal, this);
    vertical_ = MakeIdleScrollBar(Qt::Vertical, this);
    PlaceScrollBars();
}

void ImageView::SetBitmap(TBitmap32&& bitmap) {
    spare_ = std::exchange(bitmap_, std::move(bitmap));
    fittedCurrent_ = false;
    // Only the image area changes; repainting the styled scroll bars with
    // every frame of playback would cost about as much as drawing the frame.
    const AreaSize area = ImageAreaOf(width(), height());
    update(0, 0, area.Width, area.Height);
}

QImage ImageView::Image() const {
    if (bitmap_.Empty()) return {};
    QImage copy(bitmap_.Width(), bitmap_.Height(), QImage::Format_RGB32);
    for (int y = 0; y < bitmap_.Height(); ++y) {
        const TColor32* src = bitmap_.ScanLine(y);
        auto* dst = reinterpret_cast<QRgb*>(copy.scanLine(y));
        for (int x = 0; x < bitmap_.Width(); ++x) dst[x] = src[x] | 0xFF000000u;
    }
    return copy;
}

DrawRect ImageView::ImageRect() const {
    if (bitmap_.Empty()) return {};
    return FitImage(ImageAreaOf(width(), height()), bitmap_.Width(), bitmap_.Height());
}

const QImage& ImageView::Fitted() {
    const DrawRect r = ImageRect();
    if (r.Width <= 0 || r.Height <= 0) {
        fitted_ = QImage();
        return fitted_;
    }
    const bool sameSize = fitted_.width() == r.Width && fitted_.height() == r.Height;
    if (fittedCurrent_ && sameSize) return fitted_;
    if (!sameSize) {
        fitted_ = QImage(r.Width, r.Height, QImage::Format_RGB32);
        if (fitted_.isNull()) return fitted_;  // out of memory: draw nothing
    }
    // Nearest source pixel: the centre of each drawn pixel mapped back.
    std::vector<int> sourceX(std::size_t(r.Width));
    for (int x = 0; x < r.Width; ++x)
        sourceX[std::size_t(x)] = int((std::int64_t(2 * x + 1) * bitmap_.Width()) / (2 * std::int64_t(r.Width)));
    for (int y = 0; y < r.Height; ++y) {
        const int sy = int((std::int64_t(2 * y + 1) * bitmap_.Height()) / (2 * std::int64_t(r.Height)));
        const TColor32* src = bitmap_.ScanLine(sy);
        auto* dst = reinterpret_cast<QRgb*>(fitted_.scanLine(y));
        // Opaque: every pixel shows its stored colour, whatever its alpha.
        for (int x = 0; x < r.Width; ++x) dst[x] = src[sourceX[std::size_t(x)]] | 0xFF000000u;
    }
    fittedCurrent_ = true;
    return fitted_;
}

void ImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const DrawRect r = ImageRect();
    const QImage& fitted = Fitted();
    QRegion around(rect());
    if (!fitted.isNull()) {
        painter.drawImage(QPoint(r.X, r.Y), fitted);
        around -= QRect(r.X, r.Y, fitted.width(), fitted.height());
    }
    const QColor face = palette().color(QPalette::Window);
    for (const QRect& piece : around) painter.fillRect(piece, face);
}

void ImageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceScrollBars();
}

void ImageView::PlaceScrollBars() {
    const AreaSize area = ImageAreaOf(width(), height());
    horizontal_->setGeometry(0, area.Height, area.Width, kScrollBarSize);
    vertical_->setGeometry(area.Width, 0, kScrollBarSize, area.Height);
}

}  // namespace quorvale
