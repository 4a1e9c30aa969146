#pragma once

#include <QFrame>

#include <memory>
#include <optional>
#include <string>

#include "core/camera/camera_device.h"
#include "core/kiosk/registration_desk.h"
#include "core/model/view.h"
#include "core/threading/observable.h"
#include "core/threading/receiver.h"

class QPushButton;
class QVBoxLayout;

namespace kestro {

class Toast;
class TokenWindow;
class URLWindow;

struct RegistrationScreenOptions {
    CameraOptions camera;  // the QR scanner's camera
};

// What the operator reads when a registration did not succeed.
QString registration_error_message(RegistrationError error);

// The registration screen of an unregistered kiosk: token view, then URL
// view. Its registrations and searches run at `desk` (which must outlive
// it): an exchange started counts after Back too, and is dropped once the
// screen is gone.
class RegisterDevicePanel : public QFrame {
    Q_OBJECT
  public:
    RegisterDevicePanel(QWidget* window, RegistrationDesk& desk,
                        RegistrationScreenOptions options = {});
    ~RegisterDevicePanel() override;

    void back_press();

    TokenWindow* token_window() const;
    URLWindow* url_window() const;
    QPushButton* btn_back() const { return btn_back_; }
    Toast* toast() const { return notification_box_; }
    ObservableText& notification_str() { return *notification_str_; }
    // A registration exchange is under way.
    bool registering() const { return registering_->get(); }
    // The chosen token (absent in the token view) and the scanned URL.
    const std::optional<std::string>& token() const { return token_; }
    const std::string& url() const { return url_; }

  signals:
    // The screen's first successful registration; any later one is dropped.
    void registered(const DeviceView& view, const std::string& url);
    // A registration that did not succeed; its toast is showing.
    void failed(RegistrationError error);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void update_ui();
    // The keyboard goes to the view's field: the operator types at once, and
    // a screen reader starts on what there is to fill in.
    void focus_field();
    void token_chosen(const std::string& token, const std::optional<std::string>& url);
    void start_registration(const std::string& url);
    void show_back_button();

    RegistrationDesk& desk_;
    RegistrationScreenOptions options_;
    std::optional<std::string> token_;
    std::string url_;
    std::shared_ptr<ObservableText> notification_str_;
    // One exchange at a time: a second press can never register a second device.
    std::shared_ptr<ObservableBool> registering_;
    QWidget* internal_frame_ = nullptr;
    QVBoxLayout* register_info_frame_ = nullptr;
    QWidget* current_frame_ = nullptr;
    QPushButton* btn_back_ = nullptr;
    Toast* notification_box_ = nullptr;
    Subscription notification_observer_;
    bool left_ = false;  // a registration was handed on
    Receiver receiver_;  // disposed when the screen goes
};

}  // namespace kestro
