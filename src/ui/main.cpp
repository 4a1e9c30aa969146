#include "ui/main.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <QFont>
#include <opencv2/core.hpp>

#include <spdlog/spdlog.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <thread>

#include "core/api/http_client.h"
#include "core/camera/frame_source.h"
#include "core/config/app_paths.h"
#include "core/config/preference.h"
#include "core/kiosk/operator_code.h"
#include "core/kiosk/punch_commands.h"
#include "core/state/session.h"
#include "core/threading/runtime.h"
#include "core/util/file_util.h"
#include "core/util/log.h"
#include "core/util/thread_name.h"
#include "ui/accessibility.h"
#include "ui/app.h"
#include "ui/display.h"
#include "ui/i18n/languages.h"
#include "ui/qt_dispatcher.h"
#include "ui/stop_signals.h"
#include "ui/style/palette.h"
#include "ui/style/style.h"
#include "ui/watchdog.h"
#include "ui/widgets/preview_view.h"

namespace kestro {

namespace {

// How long a closing kiosk waits for server calls under way.
constexpr std::chrono::seconds EXIT_WAIT{3};

// Set while the window's event loop runs. A library that ends the process
// from inside it (Qt's X11 plugin calls exit(1) when the X server goes away)
// would otherwise run the statics' destructors under threads that wait for
// the UI thread, or that exit waits for, and hang for good: no kiosk, and the
// next start refused as "Another kiosk is running". Then the waiting threads
// are released and the process leaves at once with status 1, for the service
// manager to start it again.
std::atomic<UiDispatcher*> running_loop{nullptr};

void leave_if_the_loop_was_cut_short() {
    UiDispatcher* dispatcher = running_loop.exchange(nullptr);
    if (dispatcher == nullptr)
        return;
    spdlog::error("The display went away: the kiosk stops");
    if (auto* queued = dynamic_cast<QueuedDispatcher*>(dispatcher))
        queued->close();
    spdlog::default_logger()->flush();
    std::fflush(nullptr);
    std::_Exit(1);
}

// A kiosk started before its display (a service ordered before the X server
// is up) waits for it instead of aborting: tries again with a back-off up to
// five seconds, with one log line.
void wait_for_display() {
    if (display_up())
        return;
    const std::string path = display_socket();
    spdlog::warn("Waiting for the display ({})", path);
    auto pause = std::chrono::milliseconds(100);
    while (!socket_answers(path)) {
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(5000));
    }
    spdlog::info("The display is up");
}

// Closes the program's start splash once `window` has shown its first
// picture: until then the splash stays beneath it, so the screen never shows
// an empty window.
class SplashHandOver : public QObject {
  public:
    SplashHandOver(QWidget& window, QWidget* splash) : splash_(splash) {
        if (splash_ != nullptr)
            window.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Seen as the window's first picture is painted; the splash closes
        // once it is on the screen (the posted call runs after the flush).
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                if (splash_ != nullptr)
                    splash_->close();
                splash_ = nullptr;
            });
        }
        return false;
    }

  private:
    QWidget* splash_;
};

}  // namespace

int run_main(int argc, char** argv, QWidget* start_splash) {
    // Its output is the hash alone, for a unit file or a script to take.
    if (argc > 1 && std::string(argv[1]) == "--hash-operator-code")
        return run_hash_operator_code(std::cin, std::cout, std::cerr);
    set_thread_name("main");
    const AppPaths& paths = app_paths();
    try {
        logging::configure_from_file(paths.RESOURCE_DIR + "/log.yaml");
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    // The operator's commands on kept punches: no window, no display needed.
    if (argc > 1) {
        if (const auto status = run_punch_command(argv[1], std::cout))
            return *status;
    }
    if (!display_available()) {
        std::cerr << "No display: set DISPLAY, or QT_QPA_PLATFORM=offscreen" << std::endl;
        return 1;
    }
    // One kiosk per data folder: two would send the same kept punches.
    const int data_lock = lock_file(std::filesystem::path(paths.APP_DATA_DIRECTORY) / "kiosk.lock");
    if (data_lock < 0 && errno == EWOULDBLOCK) {
        std::cerr << "Another kiosk is running on " << paths.APP_DATA_DIRECTORY
                  << ": this one stops" << std::endl;
        return 1;
    }
    if (data_lock < 0) {
        spdlog::warn("Cannot lock {}: {}", paths.APP_DATA_DIRECTORY, std::strerror(errno));
    }
    http::global_init();
    http::check_ca_bundle(preference::ca_bundle());
    if (preference::allow_plain_http()) {
        http::allow_plain_http(true);
        spdlog::warn(
            "KESTRO_ALLOW_PLAIN_HTTP=1: plain http:// servers are allowed; the device "
            "password, tokens and face pictures to such a server travel unencrypted");
    }
    wait_for_display();

    std::optional<QApplication> application;
    if (QCoreApplication::instance() == nullptr) {
        // The class part of the window's WM_CLASS.
        QCoreApplication::setApplicationName("Kestro-Attend");
        application.emplace(argc, argv);
    }
    QFont::insertSubstitution(palette::FONT, palette::FONT_SUBSTITUTE);
    QApplication::setFont(QFont(palette::FONT));
    install_accessibility_roles();
    // Every screen is made in the language in use: KESTRO_LANGUAGE, else the
    // locale's when it is catalogued, else English.
    use_language(default_language());

    // Image work runs a frame at a time on the camera's thread and small
    // pictures on the analysis side: OpenCV's worker pool would only add
    // threads that spin between frames.
    cv::setNumThreads(1);

    // For benchmarks: the number of preview frames painted, kept in a file.
    if (const char* path = std::getenv("KESTRO_PAINT_COUNT_FILE"); path != nullptr && *path != '\0')
        PreviewView::count_painted_frames_in(QString::fromLocal8Bit(path));

    auto dispatcher = std::make_shared<QtDispatcher>();
    // Outlives the window and everything in it; its threads end before it.
    Runtime runtime(dispatcher);
    int status = 0;
    {
        SystemdWatchdog watchdog(dispatcher);
        // A full-screen kiosk scales its 600-pixel-high design to the screen.
        const bool fullscreen = preference::fullscreen();
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (fullscreen)
            style::fit_to(screen);
        App::Options app_options;
        app_options.operator_code_hash = preference::operator_code_hash();
        App window(runtime, std::move(app_options));
        // SIGTERM and SIGINT close the kiosk as a confirmed close does.
        StopSignals stop_signals;
        QObject::connect(&stop_signals, &StopSignals::stop_requested, &window,
                         [&window](int number) {
                             spdlog::info("Signal {} received: closing", number);
                             window.stop_requested();
                         });
        if (fullscreen) {
            window.setWindowFlag(Qt::FramelessWindowHint);
            // Covers the screen itself too: a kiosk's X server may run
            // without a window manager to do it.
            if (screen != nullptr)
                window.setGeometry(screen->geometry());
            window.showFullScreen();
        } else {
            window.show();
        }
        // The keyboard focus, so that Space and Enter capture at once: a
        // kiosk's display may have no window manager to give it.
        window.raise();
        window.activateWindow();
        SplashHandOver hand_over(window, start_splash);
        // Ready once the first screen shows, that is when the loop first runs;
        // then the camera module loads in the background while the splash shows.
        dispatcher->post([&watchdog, &runtime] {
            watchdog.ready();
            preload_camera_module(runtime);
        });
        running_loop = dispatcher.get();
        std::atexit(leave_if_the_loop_was_cut_short);
        status = QApplication::exec();
        running_loop = nullptr;
        spdlog::info("App Closed");
        // The exit, in order. Workers still waiting for the UI thread are
        // released; later sets and posts return at once.
        dispatcher->shutdown();
        // The screens go; the heartbeat and attempts under way end within
        // their current server call (the session they use lives until then);
        // an unregistering they cut short is completed. A call that does not
        // end in time must not keep a closed kiosk running: leave at once.
        if (!window.finish(EXIT_WAIT)) {
            spdlog::warn("Server calls still under way at exit; leaving without them");
            spdlog::default_logger()->flush();
            std::fflush(nullptr);
            std::_Exit(status);
        }
    }
    // Capture and decoding threads end after their current read. One stuck in
    // a read that never returns must not hold up the exit, nor run into the
    // teardown of the process's statics: then the process leaves at once.
    const bool threads_done = runtime.wait_for_detached_threads(std::chrono::seconds(1));
    spdlog::default_logger()->flush();
    if (!threads_done) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace kestro
