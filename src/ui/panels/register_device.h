#pragma once

#include <QFrame>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/api/discovery.h"
#include "core/api/registration.h"
#include "core/camera/camera_device.h"
#include "core/model/view.h"
#include "core/threading/background.h"
#include "core/threading/observable.h"
#include "ui/qr_scanner.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace kestro {

class Session;
class Toast;

inline constexpr int INTERNAL_FRAME_WIDTH = 450;

using RegisterCallback =
    std::function<void(const DeviceView& device_view, bool standalone, const std::string& url)>;

struct RegistrationScreenOptions {
    RegistrationOptions exchange;
    DiscoveryOptions discovery;
    CameraOptions camera;  // the QR scanner's camera
};

// The token rule: eight or more characters, every one numeric (Unicode).
bool token_acceptable(const QString& text);

// What the operator reads when a registration did not succeed.
QString registration_error_message(RegistrationError error);

// Token and URL of a scanned text: split at the first comma.
std::pair<std::string, std::optional<std::string>> split_scanned_text(const std::string& text);

// Where the registration token is typed or scanned.
class TokenWindow : public QWidget {
    Q_OBJECT
  public:
    TokenWindow(QWidget* parent, std::shared_ptr<ObservableText> token,
                std::shared_ptr<ObservableText> url, std::function<void()> token_callback,
                CameraOptions camera);

    void open_qr_scanner();
    void qr_code_callback(const std::string& qr_code_data);
    void btn_clicked();

    QLineEdit* entry_token() const { return entry_token_; }
    QPushButton* btn_continue() const { return btn_continue_; }

  private:
    void token_entered(const QString& text);

    std::shared_ptr<ObservableText> token_;
    std::shared_ptr<ObservableText> url_;
    std::function<void()> token_callback_;
    CameraOptions camera_;
    QPushButton* btn_scan_ = nullptr;
    QLineEdit* entry_token_ = nullptr;
    QPushButton* btn_continue_ = nullptr;
    QPointer<QRCodePopup> qr_popup_;
};

// Where the server address is typed, scanned or searched for, and the
// registration starts.
class URLWindow : public QWidget {
    Q_OBJECT
  public:
    URLWindow(QWidget* parent, std::shared_ptr<ObservableText> token,
              std::shared_ptr<ObservableText> url,
              std::function<void(const DeviceView&, const std::string&)> on_success,
              std::shared_ptr<ObservableText> notification_str, RegistrationScreenOptions options,
              Receiver::Token screen, std::function<void(RegistrationError)> on_failure = {});
    ~URLWindow() override;

    void register_device();
    void search_server();

    QLineEdit* entry_hostname() const { return entry_hostname_; }
    QPushButton* btn_host_search() const { return btn_host_search_; }
    QPushButton* progress_register() const { return progress_register_; }
    QProgressBar* progress_search() const { return progress_search_; }

  private:
    std::shared_ptr<ObservableText> entry_token_;
    std::shared_ptr<ObservableText> url_;
    std::function<void(const DeviceView&, const std::string&)> on_success_;
    std::function<void(RegistrationError)> on_failure_;
    std::shared_ptr<ObservableText> notification_str_;
    RegistrationScreenOptions options_;
    // A registration's outcome belongs to the registration screen: it counts
    // after Back too. A search's belongs to this view.
    Receiver::Token screen_;
    Receiver receiver_;
    QLineEdit* entry_hostname_ = nullptr;
    QPushButton* btn_host_search_ = nullptr;
    QPushButton* progress_register_ = nullptr;
    QProgressBar* progress_search_ = nullptr;
};

// The registration screen of an unregistered kiosk: token view, then URL view.
class RegisterDevicePanel : public QFrame {
    Q_OBJECT
  public:
    RegisterDevicePanel(QWidget* window, Session& session, RegisterCallback register_callback,
                        RegistrationScreenOptions options = {});
    ~RegisterDevicePanel() override;

    void update_ui();
    void token_entered();
    void back_press();

    // Told how each registration attempt of this screen ended: absent for a
    // success, else why not (zero-touch enrolment decides on its file by it).
    using OutcomeListener = std::function<void(std::optional<RegistrationError>)>;
    void set_outcome_listener(OutcomeListener listener) { outcome_listener_ = std::move(listener); }

    TokenWindow* token_window() const;
    URLWindow* url_window() const;
    QPushButton* btn_back() const { return btn_back_; }
    Toast* toast() const { return notification_box_; }
    ObservableText& notification_str() { return *notification_str_; }
    const std::shared_ptr<ObservableText>& token() const { return token_; }
    const std::shared_ptr<ObservableText>& url() const { return url_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void registered(const DeviceView& view, const std::string& url);

    RegisterCallback register_callback_;
    RegistrationScreenOptions options_;
    std::shared_ptr<ObservableText> token_;  // null while absent
    std::shared_ptr<ObservableText> url_;
    std::shared_ptr<ObservableText> notification_str_;
    QWidget* internal_frame_ = nullptr;
    QVBoxLayout* register_info_frame_ = nullptr;
    QWidget* current_frame_ = nullptr;
    QPushButton* btn_back_ = nullptr;
    Toast* notification_box_ = nullptr;
    bool left_ = false;  // a registration was handed to the window
    OutcomeListener outcome_listener_;
    Receiver receiver_;  // disposed when the screen goes
};

}  // namespace kestro
