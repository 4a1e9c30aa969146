#pragma once

#include <QWidget>

#include <memory>
#include <string>

#include "core/camera/camera_device.h"

class QLabel;
class QPushButton;

namespace kestro {

class PreviewView;

// A small window, centred over the kiosk's, that shows the camera, unmirrored,
// under a title and a line of instruction, and hands the text of the first
// barcode symbol it reads through code_read(), once, then closes. Closing it
// first (its close request, Escape or its Close button) means no code_read(),
// ever.
class QRCodePopup : public QWidget {
    Q_OBJECT
  public:
    // Over the middle of `parent`'s window; with `below`, under that widget
    // (a screen's heading stays readable), as tall as the room there allows.
    QRCodePopup(QWidget* parent, Runtime& runtime, CameraOptions camera_options = {},
                const QWidget* below = nullptr);
    ~QRCodePopup() override;

    // The window manager's close request.
    void on_closing();
    bool active() const;
    PreviewView* preview() const { return preview_; }
    QLabel* instruction() const { return instruction_; }
    QPushButton* close_button() const { return close_button_; }

    static constexpr const char* INSTRUCTION = QT_TR_NOOP("Hold the QR code up to the camera");

  signals:
    void code_read(const std::string& text);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct ScanState;
    static void scan_qr_code(std::shared_ptr<ScanState> state);
    void update_camera_image(const Frame& frame);
    void layout_children();

    std::shared_ptr<ScanState> state_;
    PreviewView* preview_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* instruction_ = nullptr;
    QPushButton* close_button_ = nullptr;
};

}  // namespace kestro
