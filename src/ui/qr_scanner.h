#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "core/camera/camera_device.h"

namespace kestro {

class PreviewView;

// A small window that shows the camera, unmirrored, and hands the text of the
// first barcode symbol it reads to its callback, once, then closes. Closing
// it first means no callback, ever.
class QRCodePopup : public QWidget {
    Q_OBJECT
  public:
    using Callback = std::function<void(const std::string& text)>;

    QRCodePopup(QWidget* parent, Callback callback, CameraOptions camera_options = {});
    ~QRCodePopup() override;

    // The window manager's close request.
    void on_closing();
    bool active() const;
    PreviewView* preview() const { return preview_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct ScanState;
    static void scan_qr_code(std::shared_ptr<ScanState> state);
    void update_camera_image(const Frame& frame);

    std::shared_ptr<ScanState> state_;
    PreviewView* preview_ = nullptr;
};

}  // namespace kestro
