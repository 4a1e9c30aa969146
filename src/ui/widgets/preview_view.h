#pragma once

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/camera/frame.h"

namespace kestro {

// Shows the newest camera frame's preview picture centred in an area of its
// parent: 1:1 when the camera made it for the area's size (the usual case),
// scaled only in the moment between a resize and the camera's next frame.
// The widget covers exactly the picture and paints every pixel of it, so a
// new frame repaints nothing else. Tells its owner the size to make pictures
// for whenever the area changes.
class PreviewView : public QWidget {
    Q_OBJECT
  public:
    explicit PreviewView(QWidget* parent);
    // Where pictures go, in the parent's coordinates.
    void set_area(const QRect& area);
    // A widget above the picture (a sibling, or a sibling's descendant) that
    // hides what is under it: it paints every pixel of its own, or of its
    // mask when it has one. New frames leave the part under it alone.
    void add_opaque_cover(QWidget* cover);
    void show_frame(Frame frame);
    void clear();
    // An outline around a face, as fractions of the picture (0..1, in the
    // picture as shown); none when absent.
    void set_outline(std::optional<QRectF> face, QColor color);
    // How long a new outline waits for the next frame to be drawn with it.
    static constexpr std::chrono::milliseconds OUTLINE_WAIT{150};
    std::optional<QRectF> outline() const { return outline_; }
    // The outline in this widget's pixels; none when absent.
    std::optional<QRectF> outline_rect() const;
    bool has_image() const { return frame_ != nullptr && !frame_->preview.empty(); }
    // The camera picture's own size; empty without an image.
    QSize camera_size() const {
        return has_image() ? QSize(frame_->picture.cols, frame_->picture.rows) : QSize();
    }
    // Where the picture is drawn, in the parent's coordinates; empty without one.
    QRect picture_rect() const;
    QSizeF shown_size() const { return QSizeF(picture_rect().size()); }
    // The area pictures are made for, in device pixels.
    QSize device_box() const;

    // Frames painted by every preview of this program so far (each frame once,
    // however often it is repainted).
    static std::uint64_t painted_frames();
    // Keeps the count in the file at `path` from now on, rewritten at each
    // painted frame, so that a benchmark can read it while the program runs.
    static void count_painted_frames_in(const QString& path);

  protected:
    void paintEvent(QPaintEvent* event) override;

  signals:
    // The area pictures are made for changed: this many device pixels.
    void box_changed(QSize device_pixels);

  private:
    void place();
    void update_uncovered();

    QRect area_;
    std::vector<QPointer<QWidget>> covers_;
    Frame frame_;
    std::uint64_t last_painted_ = 0;
    std::chrono::steady_clock::time_point frame_shown_at_;
    std::optional<QRectF> outline_;
    QColor outline_color_;
};

}  // namespace kestro
