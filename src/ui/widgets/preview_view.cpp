#include "ui/widgets/preview_view.h"

#include <QImage>
#include <QPainter>

#include <utility>

namespace kestro {

std::optional<QSizeF> fit_preview_size(double panel_width, double panel_height, double image_width,
                                       double image_height) {
    if (panel_width <= 0 || panel_height <= 0 || image_width <= 0 || image_height <= 0) {
        return std::nullopt;
    }
    const double panel_ratio = panel_width / panel_height;
    const double image_ratio = image_width / image_height;
    if (image_ratio > panel_ratio)
        return QSizeF(panel_width, panel_width / image_ratio);
    return QSizeF(panel_height * image_ratio, panel_height);
}

PreviewView::PreviewView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void PreviewView::show_frame(Frame frame, QSizeF size) {
    frame_ = std::move(frame);
    size_ = size;
    update();
}

void PreviewView::clear() {
    if (!frame_)
        return;
    frame_.reset();
    size_ = {};
    update();
}

void PreviewView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!frame_ || frame_->empty())
        return;
    // Wraps the frame's pixels (alpha is always opaque) and scales them once,
    // while painting: no intermediate copy on the UI thread.
    const QImage image(frame_->data, frame_->cols, frame_->rows,
                       static_cast<qsizetype>(frame_->step), QImage::Format_RGBX8888);
    const QRectF target((width() - size_.width()) / 2.0, (height() - size_.height()) / 2.0,
                        size_.width(), size_.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}

}  // namespace kestro
