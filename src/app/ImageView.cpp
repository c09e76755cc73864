#include "app/ImageView.h"

#include <QPainter>

namespace quorvale {

ImageView::ImageView(QWidget* parent) : QWidget(parent) {}

void ImageView::SetBitmap(const TBitmap32&) { update(); }

void ImageView::paintEvent(QPaintEvent*) {}

}  // namespace quorvale
