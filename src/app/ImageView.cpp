#include "app/ImageView.h"

#include <QPainter>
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
    horizontal_ = MakeIdleScrollBar(Qt::Horizontal, this);
    vertical_ = MakeIdleScrollBar(Qt::Vertical, this);
    PlaceScrollBars();
}

void ImageView::SetBitmap(const TBitmap32& bitmap) {
    QImage copy(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    if (!bitmap.Empty() && copy.isNull()) throw std::bad_alloc();
    for (int y = 0; y < bitmap.Height(); ++y) {
        const TColor32* src = bitmap.ScanLine(y);
        auto* dst = reinterpret_cast<QRgb*>(copy.scanLine(y));
        // Opaque: every pixel shows its stored colour, whatever its alpha.
        for (int x = 0; x < bitmap.Width(); ++x) dst[x] = src[x] | 0xFF000000u;
    }
    image_ = std::move(copy);
    update();
}

DrawRect ImageView::ImageRect() const {
    if (image_.isNull()) return {};
    return FitImage(ImageAreaOf(width(), height()), image_.width(), image_.height());
}

void ImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    const DrawRect r = ImageRect();
    if (r.Width <= 0 || r.Height <= 0) return;
    // No smooth transform: shrinking samples the nearest source pixel.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(r.X, r.Y, r.Width, r.Height), image_);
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
