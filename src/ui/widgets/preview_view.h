#pragma once

#include <QSizeF>
#include <QWidget>

#include <optional>

#include "core/camera/camera_device.h"

namespace kestro {

// The size at which a frame is shown in a panel: filling it in one direction,
// centred in the other, keeping the frame's aspect ratio. Absent when the
// panel has no area.
std::optional<QSizeF> fit_preview_size(double panel_width, double panel_height, double image_width,
                                       double image_height);

// Draws the newest camera frame scaled to fit, straight from the frame's pixels.
class PreviewView : public QWidget {
    Q_OBJECT
  public:
    explicit PreviewView(QWidget* parent);
    void show_frame(Frame frame, QSizeF size);
    void clear();
    bool has_image() const { return frame_ != nullptr; }
    QSizeF shown_size() const { return size_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Frame frame_;
    QSizeF size_;
};

}  // namespace kestro
