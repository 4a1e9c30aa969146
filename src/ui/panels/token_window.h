#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>

#include "core/camera/camera_device.h"
#include "core/kiosk/registration_desk.h"
#include "ui/qr_scanner.h"

class QLineEdit;
class QPushButton;

namespace kestro {

// The token rule: eight or more characters, every one numeric (Unicode).
bool token_acceptable(const QString& text);

// Where the registration token is typed or scanned.
class TokenWindow : public QWidget {
    Q_OBJECT
  public:
    TokenWindow(QWidget* parent, Runtime& runtime, CameraOptions camera);

    void open_qr_scanner();
    // A scanned code's text; an empty one is ignored.
    void qr_code_callback(const std::string& qr_code_data);
    // A registration code as if it had been scanned.
    void use_code(const RegistrationCode& code);

    QLineEdit* entry_token() const { return entry_token_; }
    QPushButton* btn_continue() const { return btn_continue_; }
    QPushButton* btn_scan() const { return btn_scan_; }

  signals:
    // The token to register with, and the server's URL when a code named one.
    void token_chosen(const std::string& token, const std::optional<std::string>& url);

  private:
    void token_entered(const QString& text);
    void btn_clicked();

    Runtime& runtime_;
    CameraOptions camera_;
    QPushButton* btn_scan_ = nullptr;
    QLineEdit* entry_token_ = nullptr;
    QPushButton* btn_continue_ = nullptr;
    QPointer<QRCodePopup> qr_popup_;
};

}  // namespace kestro
