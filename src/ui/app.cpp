#include "ui/app.h"

#include <QApplication>
#include <QCloseEvent>
#include <QStackedWidget>

#include <malloc.h>

#include <spdlog/spdlog.h>

#include <chrono>
#include <filesystem>

#include "core/api/enrolment.h"
#include "core/api/registration.h"
#include "core/attendance/kiosk_metrics.h"
#include "core/state/kiosk_status.h"
#include "core/state/server_clock.h"
#include "core/threading/exit_threads.h"
#include "core/util/log.h"
#include "core/util/program_output.h"
#include "core/util/thread_name.h"
#include "core/util/version.h"
#include "ui/confirm_dialog.h"
#include "ui/panels/header.h"
#include "ui/panels/main_panel.h"
#include "ui/panels/register_device.h"
#include "ui/panels/splash_panel.h"
#include "ui/panels/token_window.h"
#include "ui/watchdog.h"

namespace kestro {

App::App() : App(Options{}) {}

App::App(Options options) : QMainWindow(nullptr) {
    setObjectName("Kestro-Attend");
    spdlog::info("Main Thread {}", current_thread_name());
    resize(1000, 600);
    setWindowTitle("Kestro Attend");
    setMinimumSize(800, 500);
    print_line(std::string("Application Version:  ") + app_version);

    focus_check_ = std::make_unique<ObservableBool>(false);
    focus_observer_ = focus_check_->observe([this](bool focused) { window_focus_change(focused); });
    qApp->installEventFilter(this);

    session_ = options.session ? std::move(options.session) : std::make_unique<Session>();
    // Every device call's reply reads the server's clock.
    if (!options.api.server_clock)
        options.api.server_clock = std::make_shared<ServerClock>();
    data_service_ = std::make_unique<DataService>(*session_, options.api);
    main_panel_options_ = std::move(options.main_panel);
    registration_options_ = std::move(options.registration);
    enrol_file_ = options.enrol_file.value_or(enrolment_file_path());

    splash_panel_ = new SplashPanel(this);
    connect(splash_panel_, &SplashPanel::finished, this, &App::splash_exit);
    show_panel(splash_panel_);
}

App::~App() {
    receiver_.dispose();
    qApp->removeEventFilter(this);
    dispose_view();
    write_plain_metrics(/*up=*/false);
    // The heartbeat and attempts under way use the session and the data
    // service; they end within one server exchange and must end before those
    // go. The program's exit has waited already, bounded; a test's window
    // waits here.
    if (!join_exit_threads(std::chrono::seconds(60)))
        spdlog::error("Server calls still under way when the window went");
    complete_unregistering();
}

void App::show_panel(QWidget* panel) {
    // takeCentralWidget() leaves the old screen to its owner; the new one fills the window.
    setCentralWidget(panel);
}

void App::splash_exit() {
    if (closing_)
        return;
    if (splash_panel_ != nullptr) {
        splash_panel_->detach();
        splash_panel_->hide();
        takeCentralWidget();
        splash_panel_->deleteLater();
        splash_panel_ = nullptr;
        // The splash picture (scaled to the screen) and start-up's other
        // temporaries are freed by now; hand their pages back to the system
        // rather than keep them in the allocator's heaps for the whole run.
        if (auto dispatcher = ui_dispatcher())
            dispatcher->post([] { malloc_trim(0); }, std::chrono::seconds(3));
    }
    switch_panel();
}

void App::switch_panel() {
    if (!session_->registered()) {
        if (main_panel_ != nullptr) {
            spdlog::info("Disposing View");
            main_panel_->dispose_view();
            spdlog::info("Forget View");
            MainPanel* old = main_panel_;
            main_panel_ = nullptr;
            takeCentralWidget();
            old->deleteLater();
        }
        register_device_panel_ = new RegisterDevicePanel(this, registration_options_);
        connect(register_device_panel_, &RegisterDevicePanel::registered, this,
                [this](const DeviceView& view, const std::string& url) {
                    register_device_callback(view, /*standalone=*/false, url);
                });
        show_panel(register_device_panel_);
        notify_status(status_line({}));
        write_plain_metrics(/*up=*/true);
        try_enrolment();
    } else {
        if (register_device_panel_ != nullptr) {
            RegisterDevicePanel* old = register_device_panel_;
            register_device_panel_ = nullptr;
            takeCentralWidget();
            old->deleteLater();
        }
        main_panel_ = new MainPanel(this, *session_, *data_service_, main_panel_options_);
        connect(main_panel_, &MainPanel::reRegisterRequested, this, &App::re_register_request);
        show_panel(main_panel_);
    }
}

void App::register_device_callback(const DeviceView& device_view, bool standalone,
                                   const std::string& url) {
    if (closing_ || storing_)
        return;
    // Stored off the UI thread: the keyring may take its time (up to its
    // time-out) to answer.
    storing_ = true;
    run_then_on_ui(
        "store", receiver_.token(),
        [&session = *session_, device_view, standalone, url] {
            return session.update_session(device_view, standalone, url, /*registered=*/true);
        },
        [this](bool stored) {
            storing_ = false;
            data_service_->reset();
            if (enrolling_) {
                enrolling_ = false;
                // The single-use token goes only once the registration it bought is kept.
                if (stored) {
                    remove_enrolment_file();
                } else {
                    spdlog::error(
                        "The registration could not be stored; the enrolment file {} stays",
                        enrol_file_);
                }
            }
            switch_panel();
        });
}

void App::remove_enrolment_file() {
    std::error_code ec;
    std::filesystem::remove(enrol_file_, ec);
    if (ec) {
        spdlog::error("Cannot remove the enrolment file {}: {}", enrol_file_, ec.message());
    } else {
        spdlog::info("Enrolment file {} removed", enrol_file_);
    }
}

namespace {

// Tells the server this kiosk is no longer registered. Failures are logged and
// otherwise ignored: the kiosk forgets its registration either way.
void unregister_device(DataService& data_service) {
    try {
        const auto response = data_service.unregister();
        if (response.success()) {
            spdlog::info("Successfully unregistered!");
        } else {
            const Json& status = response.statusCode;
            spdlog::error("Failed to  unregister! {}",
                          status.is_string() ? status.get<std::string>() : to_json_text(status));
        }
    } catch (const std::exception& e) {
        spdlog::warn("Failed to  unregister!");
        spdlog::info("{}", e.what());
    }
}

}  // namespace

void App::re_register_request() {
    if (unregistering_ || closing_)
        return;
    std::shared_ptr<OfflinePunches> offline =
        main_panel_ != nullptr ? main_panel_->offline_punches() : nullptr;
    QString question = tr("Are you sure, you want to unregister?");
    if (const std::size_t waiting = offline ? offline->waiting() : 0; waiting > 0) {
        question +=
            "\n\n" + (waiting == 1 ? tr("1 punch not yet sent will be deleted.")
                                   : tr("%1 punches not yet sent will be deleted.").arg(waiting));
    }
    if (ask_question(this, tr("Re-Register"), question) != "Yes") {
        return;
    }
    // The call runs off the UI thread; the window stays responsive and the
    // button shows that it is busy until the registration screen comes.
    unregistering_ = true;
    if (main_panel_ != nullptr) {
        main_panel_->header_panel()->set_re_register_busy(true);
        // The heartbeat stops before the session it reports is cleared.
        main_panel_->heartbeat().dispose();
    }
    // The session is cleared on the worker too: forgetting the credentials
    // may wait for the keyring.
    run_then_on_ui(
        "unregister", receiver_.token(),
        [&data_service = *data_service_, &session = *session_, offline] {
            // No kept punch goes out under a registration being given up.
            if (offline)
                offline->stop();
            unregister_device(data_service);
            // Forgetting the credentials forgets the punches' key with them.
            session.update_session(std::nullopt, /*standalone=*/true, std::nullopt,
                                   /*registered=*/false);
            if (offline)
                offline->discard();
        },
        [this] {
            unregistering_ = false;
            if (main_panel_ != nullptr)
                main_panel_->dispose_view();
            switch_panel();
        });
}

void App::try_enrolment() {
    // Once per run, for the first registration screen of an unregistered kiosk.
    if (enrolment_tried_ || closing_)
        return;
    enrolment_tried_ = true;
    const auto code = read_enrolment_file(enrol_file_);
    if (!code)
        return;
    // The file goes once the server has refused its token, or once the
    // registration it bought is stored: a single-use token must not linger on
    // disk, nor be lost. On a connection failure it stays for the next start.
    // Only the enrolment's own attempt decides: a token the operator types
    // afterwards is not the file's.
    enrolling_ = true;
    connect(register_device_panel_, &RegisterDevicePanel::failed, this,
            [this](RegistrationError error) {
                if (!enrolling_)
                    return;
                enrolling_ = false;
                if (enrolment_file_spent(error)) {
                    remove_enrolment_file();
                } else {
                    spdlog::warn(
                        "Enrolment did not reach the server; the file stays for the next start");
                }
            });
    // Exactly as if its code had been read from a QR code.
    register_device_panel_->token_window()->use_code(*code);
}

bool App::on_closing_main() {
    if (ask_question(this, tr("Exit?"), tr("Do you want to close the program?")) != "Yes") {
        spdlog::debug("Click 'Yes' to exit!");
        return false;
    }
    spdlog::info("Closing App");
    closing_ = true;
    receiver_.dispose();
    dispose_view();
    return true;
}

void App::stop_requested() {
    if (closing_)
        return;
    spdlog::info("Closing App");
    closing_ = true;
    receiver_.dispose();
    dispose_view();
    // Ends the question dialogs' loops too.
    QApplication::quit();
}

void App::complete_unregistering() {
    if (!unregistering_)
        return;
    unregistering_ = false;
    spdlog::warn("Unregistering cut short by the exit; the registration is forgotten all the same");
    session_->update_session(std::nullopt, /*standalone=*/true, std::nullopt,
                             /*registered=*/false);
    PunchOutbox::delete_all(std::filesystem::path(session_->data_directory()) / OUTBOX_FOLDER);
}

void App::write_plain_metrics(bool up) {
    const std::string& file = main_panel_options_.metrics_file;
    if (file.empty())
        return;
    MetricsState state;
    state.up = up;
    state.registered = session_->registered();
    write_metrics_file(file, KioskMetrics().text(state, app_version));
}

void App::dispose_view() {
    if (main_panel_ != nullptr) {
        spdlog::info("Disposing View");
        main_panel_->dispose_view();
    }
}

void App::closeEvent(QCloseEvent* event) {
    if (closing_ || on_closing_main()) {
        event->accept();
        QApplication::quit();
    } else {
        event->ignore();
    }
}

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
