#pragma once

#include <QMainWindow>

#include <chrono>
#include <memory>
#include <string>

#include "core/kiosk/kiosk_controller.h"
#include "core/kiosk/operator_code.h"
#include "core/model/view.h"
#include "core/threading/observable.h"
#include "ui/panels/main_panel.h"
#include "ui/panels/register_device.h"

namespace kestro {

class SplashPanel;
class RegisterDevicePanel;

// The one window: shows the splash, then the registration or the attendance
// screen of the kiosk it owns, and asks before closing.
class App : public QMainWindow {
    Q_OBJECT
  public:
    struct Options {
        KioskOptions kiosk;
        MainPanelOptions main_panel;
        RegistrationScreenOptions registration;
        // KESTRO_OPERATOR_CODE_HASH: with one, Re-Register and Exit ask for
        // the operator's code first (see operator_code.h).
        std::string operator_code_hash;
    };

    // The kiosk's work runs on `runtime`, which must outlive the window.
    App(Runtime& runtime, Options options);
    // finish() with a minute's wait, if nobody called it.
    ~App() override;

    // The window's end, once its event loop has ended (or it was never
    // shown): the screens are disposed, then the kiosk finishes
    // (KioskController::finish). False when server calls are still under way
    // after `wait`.
    bool finish(std::chrono::milliseconds wait);

    void splash_exit();
    void switch_panel();
    void register_device_callback(const DeviceView& device_view, bool standalone,
                                  const std::string& url);
    void re_register_request();
    bool unregistering() const { return kiosk_->unregistering(); }
    // True when the operator confirmed and the window is going.
    bool on_closing_main();
    // After a question: the attendance screen's keyboard back on Capture.
    void focus_capture();
    // The same shutdown as a confirmed close, without the question (SIGTERM,
    // SIGINT). The event loop ends.
    void stop_requested();
    void dispose_view();

    KioskController& kiosk() { return *kiosk_; }
    Session& session() { return kiosk_->session(); }
    DataService& data_service() { return kiosk_->data_service(); }
    ObservableBool& focus_check() { return *focus_check_; }
    SplashPanel* splash_panel() const { return splash_panel_; }
    RegisterDevicePanel* register_device_panel() const { return register_device_panel_; }
    MainPanel* main_panel() const { return main_panel_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void window_focus_change(bool focused);
    void try_enrolment();
    void show_panel(QWidget* panel);
    // True when no operator code is set, or the operator gave it.
    bool operator_allowed(const QString& action);

    bool finished_ = false;  // finish() has disposed the screens
    std::unique_ptr<ObservableBool> focus_check_;
    // Hands the start's freed pages back to the system, a while after the splash.
    UiTimer trim_memory_;
    Subscription focus_observer_;
    std::unique_ptr<KioskController> kiosk_;
    SplashPanel* splash_panel_ = nullptr;
    RegisterDevicePanel* register_device_panel_ = nullptr;
    MainPanel* main_panel_ = nullptr;
    MainPanelOptions main_panel_options_;
    RegistrationScreenOptions registration_options_;
    std::string operator_code_hash_;
    std::optional<OperatorGate> operator_gate_;
};

}  // namespace kestro
