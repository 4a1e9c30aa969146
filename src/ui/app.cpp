/*
 * Shows one screen at a time in the main window and moves between them as the kiosk's state
 * changes. The splash ends in splash_exit(), which calls switch_panel(); that asks the kiosk
 * whether it is registered and builds the registration or the attendance screen. Storing a
 * registration and unregistering both come back to switch_panel() through callbacks. A confirmed
 * close and stop_requested() both close the kiosk before disposing the attendance view, and
 * finish() then waits for the kiosk's remaining work. Steps that could start something new check
 * closing() first.
 */
#include "ui/app.h"

#include <QApplication>
#include <QCloseEvent>
#include <QStackedWidget>

#include <malloc.h>

#include <spdlog/spdlog.h>

#include "core/api/registration.h"
#include "core/state/kiosk_status.h"
#include "core/util/log.h"
#include "core/util/program_output.h"
#include "core/util/thread_name.h"
#include "core/util/version.h"
#include "ui/confirm_dialog.h"
#include "ui/i18n/languages.h"
#include "ui/operator_code_dialog.h"
#include "ui/panels/header.h"
#include "ui/panels/main_panel.h"
#include "ui/panels/register_device.h"
#include "ui/panels/splash_panel.h"
#include "ui/panels/token_window.h"
#include "ui/style/style.h"
#include "ui/watchdog.h"

namespace kestro {

App::App(Runtime& runtime, Options options)
    : QMainWindow(nullptr),
      trim_memory_(runtime.ui(), std::chrono::seconds(3), [] { malloc_trim(0); }) {
    setObjectName("Kestro-Attend");
    spdlog::info("Main Thread {}", current_thread_name());
    resize(style::WINDOW_WIDTH, style::WINDOW_HEIGHT);
    setWindowTitle("Kestro Attend");
    setMinimumSize(800, 500);
    print_line(std::string("Application Version:  ") + APP_VERSION);

    // Made before the event filter goes in, because eventFilter() uses it without a null check.
    focus_check_ = std::make_unique<ObservableBool>(false, runtime.ui());
    focus_observer_ = focus_check_->observe([this](bool focused) { window_focus_change(focused); });
    qApp->installEventFilter(this);

    kiosk_ = std::make_unique<KioskController>(runtime, std::move(options.kiosk));
    main_panel_options_ = std::move(options.main_panel);
    registration_options_ = std::move(options.registration);
    operator_code_hash_ = std::move(options.operator_code_hash);
    // Three cases: no hash leaves Re-Register and Exit free, a readable one makes the gate, and an
    // unreadable one stays stored without a gate, which operator_allowed() takes as a refusal.
    if (!operator_code_hash_.empty()) {
        if (readable_operator_code_hash(operator_code_hash_)) {
            operator_gate_.emplace(operator_code_hash_);
        } else {
            spdlog::error(
                "KESTRO_OPERATOR_CODE_HASH cannot be read (make one with "
                "kestro-attend --hash-operator-code): Re-Register and Exit are refused");
        }
    }

    splash_panel_ = new SplashPanel(this, runtime.ui());
    connect(splash_panel_, &SplashPanel::finished, this, &App::splash_exit);
    show_panel(splash_panel_);
}

// The screen in the window is deleted by the base class, after this body and so after the kiosk
// has gone. finish() therefore has to dispose the attendance view while the kiosk still exists.
App::~App() {
    finish(std::chrono::minutes(1));
    qApp->removeEventFilter(this);
    kiosk_.reset();
}

// The first call closes and disposes; a later one only waits again, for its own `wait`. After a
// confirmed close both steps have already run once, so KioskController::close() and dispose_view()
// must bear being repeated.
bool App::finish(std::chrono::milliseconds wait) {
    if (!finished_) {
        finished_ = true;
        kiosk_->close();
        dispose_view();
    }
    return kiosk_->finish(wait);
}

void App::show_panel(QWidget* panel) {
    // takeCentralWidget() leaves the old screen to its owner; the new one fills the window.
    setCentralWidget(panel);
}

void App::splash_exit() {
    if (kiosk_->closing())
        return;
    if (splash_panel_ != nullptr) {
        splash_panel_->detach();
        splash_panel_->hide();
        takeCentralWidget();
        // Deleted later, not here: this runs from the splash's own signal, and the sender must
        // outlive it.
        splash_panel_->deleteLater();
        splash_panel_ = nullptr;
        // The splash picture (scaled to the screen) and start-up's other
        // temporaries are freed by now; hand their pages back to the system
        // rather than keep them in the allocator's heaps for the whole run.
        trim_memory_.start();
    }
    switch_panel();
}

void App::focus_capture() {
    if (main_panel_ != nullptr)
        main_panel_->focus_capture();
}

// Takes no argument for which screen to show: registered() decides at each call, so callers change
// the kiosk's state first.
void App::switch_panel() {
    // A language chosen at the door was that person's: every new screen
    // starts in the default one.
    use_language(default_language());
    if (!kiosk_->registered()) {
        if (main_panel_ != nullptr) {
            spdlog::info("Disposing View");
            main_panel_->dispose_view();
            spdlog::info("Forget View");
            MainPanel* old = main_panel_;
            // Cleared before the panel is taken out, so that focus_capture() and dispose_view()
            // find null rather than a panel on its way out.
            main_panel_ = nullptr;
            takeCentralWidget();
            old->deleteLater();
        }
        register_device_panel_ =
            new RegisterDevicePanel(this, kiosk_->registration_desk(), registration_options_);
        connect(register_device_panel_, &RegisterDevicePanel::registered, this,
                [this](const DeviceView& view, const std::string& url) {
                    register_device_callback(view, /*standalone=*/false, url);
                });
        show_panel(register_device_panel_);
        notify_status(status_line({}));
        kiosk_->write_plain_metrics(/*up=*/true);
        // Comes last: it needs the panel made and its registered signal connected, or a
        // registration by enrolment code would not lead to the attendance screen.
        try_enrolment();
    } else {
        if (register_device_panel_ != nullptr) {
            RegisterDevicePanel* old = register_device_panel_;
            register_device_panel_ = nullptr;
            takeCentralWidget();
            old->deleteLater();
        }
        main_panel_ = new MainPanel(this, *kiosk_, main_panel_options_);
        connect(main_panel_, &MainPanel::re_register_requested, this, &App::re_register_request);
        show_panel(main_panel_);
    }
}

void App::register_device_callback(const DeviceView& device_view, bool standalone,
                                   const std::string& url) {
    if (kiosk_->closing())
        return;
    // The callback's result is not looked at, since switch_panel() asks the kiosk itself and shows
    // the screen that fits.
    kiosk_->store_registration(device_view, standalone, url, [this](bool) { switch_panel(); });
}

void App::re_register_request() {
    if (kiosk_->unregistering() || kiosk_->closing())
        return;
    QString question = tr("Are you sure, you want to unregister?");
    // With 0 waiting the question stands alone; 1 has its own sentence, and 3 gives "3 punches not
    // yet sent will be deleted."
    if (const std::size_t waiting = kiosk_->punches_waiting(); waiting > 0) {
        question +=
            "\n\n" + (waiting == 1 ? tr("1 punch not yet sent will be deleted.")
                                   : tr("%1 punches not yet sent will be deleted.").arg(waiting));
    }
    // The code is asked for before the question, and a refused code skips the question. Either
    // refusal returns the keyboard to the attendance screen.
    if (!operator_allowed(tr("Re-Register")) ||
        ask_question(this, tr("Re-Register"), question) != "Yes") {
        focus_capture();
        return;
    }
    // The call runs off the UI thread; the window stays responsive and the
    // button shows that it is busy until the registration screen comes.
    if (main_panel_ != nullptr)
        main_panel_->header_panel()->set_re_register_busy(true);
    // The old view is disposed here whatever came of the call: if the kiosk is still registered,
    // switch_panel() builds a new attendance screen without disposing the old one. If it is not,
    // switch_panel() disposes it a second time, which MainPanel must bear.
    kiosk_->unregister([this] {
        if (main_panel_ != nullptr)
            main_panel_->dispose_view();
        switch_panel();
    });
}

// Called with the registration panel in place; the panel pointer is not checked. Without a code,
// the screen simply waits for the operator.
void App::try_enrolment() {
    if (kiosk_->closing())
        return;
    const auto code = kiosk_->take_enrolment_code();
    if (!code)
        return;
    // Connected before the code is used, so that a failure of this very attempt reaches the kiosk.
    // The connection lasts as long as the panel, so later failures on it are reported too.
    connect(register_device_panel_, &RegisterDevicePanel::failed, this,
            [this](RegistrationError error) { kiosk_->registration_failed(error); });
    // Exactly as if its code had been read from a QR code.
    register_device_panel_->token_window()->use_code(*code);
}

bool App::operator_allowed(const QString& action) {
    if (operator_code_hash_.empty())
        return true;
    if (!operator_gate_)
        return false;  // a hash that cannot be read guards for good
    if (ask_operator_code(this, action, *operator_gate_, kiosk_->runtime().ui()))
        return true;
    spdlog::info("{}: no right operator code given", action.toStdString());
    return false;
}

// Both the code and the question must pass before anything is shut down. On a refusal nothing has
// changed but the focus, and closeEvent() keeps the window.
bool App::on_closing_main() {
    if (!operator_allowed(tr("Exit?"))) {
        focus_capture();
        return false;
    }
    if (ask_question(this, tr("Exit?"), tr("Do you want to close the program?")) != "Yes") {
        spdlog::debug("Click 'Yes' to exit!");
        focus_capture();
        return false;
    }
    spdlog::info("Closing App");
    kiosk_->close();
    dispose_view();
    return true;
}

void App::stop_requested() {
    if (kiosk_->closing())
        return;
    spdlog::info("Closing App");
    // Closing the kiosk comes before quit(), so a close event arriving afterwards is accepted
    // without a question.
    kiosk_->close();
    dispose_view();
    // Ends the question dialogs' loops too.
    QApplication::quit();
}

void App::dispose_view() {
    if (main_panel_ != nullptr) {
        spdlog::info("Disposing View");
        main_panel_->dispose_view();
    }
}

// Once the kiosk is closing, the operator is not asked again. Otherwise on_closing_main() asks
// and, on a yes, has already done the shutdown when it returns.
void App::closeEvent(QCloseEvent* event) {
    if (kiosk_->closing() || on_closing_main()) {
        event->accept();
        QApplication::quit();
    } else {
        event->ignore();
    }
}

// Installed on the application, so it sees events for objects outside this window too; the
// window() test leaves out dialogs, which are windows of their own. Focus moving between two
// widgets here sets false, then true. Events are passed on, not swallowed.
bool App::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type == QEvent::FocusIn || type == QEvent::FocusOut) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && widget->window() == this) {
            focus_check_->set(type == QEvent::FocusIn);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void App::window_focus_change(bool focused) {
    spdlog::debug("Window focus {}", logging::bool_text(focused));
}

}  // namespace kestro
