#include "ui/widgets/preview_view.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRegion>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

#include "ui/i18n/languages.h"

namespace kestro {

// Preview pictures are BGRA bytes shown as Qt's 0xffRRGGBB words.
static_assert(std::endian::native == std::endian::little);

namespace {

std::atomic<std::uint64_t> painted{0};
std::atomic<int> count_file{-1};

void record_painted_frame() {
    const std::uint64_t total = ++painted;
    if (const int fd = count_file.load(std::memory_order_relaxed); fd >= 0) {
        char text[24];
        const int length =
            std::snprintf(text, sizeof text, "%20llu\n", static_cast<unsigned long long>(total));
        if (length > 0 && ::pwrite(fd, text, static_cast<std::size_t>(length), 0) < 0) {
            // A statistics file that cannot be written costs nothing else.
        }
    }
}

}  // namespace

PreviewView::PreviewView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    keep_translated(this, [this] {
        setAccessibleName(tr("Camera picture"));
        setAccessibleDescription(tr("The camera's live picture"));
    });
    hide();
}

std::uint64_t PreviewView::painted_frames() {
    return painted;
}

void PreviewView::count_painted_frames_in(const QString& path) {
    const int fd =
        ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        const int old = count_file.exchange(fd);
        if (old >= 0)
            ::close(old);
    }
}

QSize PreviewView::device_box() const {
    const double ratio = devicePixelRatioF();
    return QSize(static_cast<int>(std::lround(area_.width() * ratio)),
                 static_cast<int>(std::lround(area_.height() * ratio)));
}

QRect PreviewView::picture_rect() const {
    if (!has_image())
        return {};
    const double ratio = devicePixelRatioF();
    const QSize box = device_box();
    const cv::Size device(box.width(), box.height());
    // The camera's picture for this area is its own preview size here; one
    // made for another size is fitted in until the next frame comes.
    const cv::Size picture = preview_size(device, frame_->preview.size());
    const QSize logical(static_cast<int>(std::lround(picture.width / ratio)),
                        static_cast<int>(std::lround(picture.height / ratio)));
    return QRect(area_.topLeft() + QPoint((area_.width() - logical.width()) / 2,
                                          (area_.height() - logical.height()) / 2),
                 logical);
}

void PreviewView::set_area(const QRect& area) {
    if (area == area_)
        return;
    area_ = area;
    emit box_changed(device_box());
    place();
}

void PreviewView::place() {
    const QRect target = picture_rect();
    if (target.isEmpty()) {
        hide();
        return;
    }
    if (geometry() != target)
        setGeometry(target);  // repaints what it uncovers, once
    if (isHidden())
        show();
}

void PreviewView::set_outline(std::optional<QRectF> face, QColor color) {
    if (face == outline_ && color == outline_color_)
        return;
    outline_ = face;
    outline_color_ = color;
    // Drawn with the next frame, which is due within a frame interval: a
    // paint of its own would cost as much as a frame. Frames that have
    // stopped coming (a slow or stalled camera) get it drawn now.
    if (isVisible() && std::chrono::steady_clock::now() - frame_shown_at_ > OUTLINE_WAIT)
        update_uncovered();
}

std::optional<QRectF> PreviewView::outline_rect() const {
    if (!outline_)
        return std::nullopt;
    return QRectF(outline_->x() * width(), outline_->y() * height(), outline_->width() * width(),
                  outline_->height() * height());
}

void PreviewView::update_uncovered() {
    // The widgets above the picture are not repainted with it.
    QRegion dirty(rect());
    for (const auto& cover : covers_) {
        if (!cover || !cover->isVisible())
            continue;
        QRegion covered = cover->mask().isEmpty() ? QRegion(cover->rect()) : cover->mask();
        covered.translate(cover->mapTo(parentWidget(), QPoint(0, 0)) - pos());
        dirty -= covered;
    }
    if (!dirty.isEmpty())
        update(dirty);
}

void PreviewView::add_opaque_cover(QWidget* cover) {
    covers_.emplace_back(cover);
}

void PreviewView::show_frame(Frame frame) {
    const QRect before = geometry();
    const bool shown = isVisible();
    frame_ = std::move(frame);
    frame_shown_at_ = std::chrono::steady_clock::now();
    place();
    if (!shown || geometry() != before) {
        update();
        return;
    }
    // Same place: only the part nobody covers is repainted.
    update_uncovered();
}

void PreviewView::clear() {
    if (!frame_)
        return;
    frame_.reset();
    hide();
}

void PreviewView::paintEvent(QPaintEvent*) {
    if (!has_image())
        return;
    const cv::Mat& pixels = frame_->preview;
    // Wraps the frame's pixels: BGRA bytes are Qt's 0xffRRGGBB words, the
    // format the raster painter copies without converting.
    QImage image(pixels.data, pixels.cols, pixels.rows, static_cast<qsizetype>(pixels.step),
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(devicePixelRatioF());
    QPainter painter(this);
    if (size() == image.deviceIndependentSize().toSize()) {
        painter.drawImage(QPoint(0, 0), image);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(rect()), image);
    }
    if (const auto outline = outline_rect()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(outline_color_, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(*outline, 8, 8);
    }
    if (frame_->number != last_painted_) {
        last_painted_ = frame_->number;
        record_painted_frame();
    }
}

}  // namespace kestro
