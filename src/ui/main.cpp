#include "ui/main.h"

#include <QApplication>
#include <QScreen>

#include <QFont>
#include <opencv2/core.hpp>

#include <spdlog/spdlog.h>

#include <malloc.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "core/api/http_client.h"
#include "core/camera/frame_source.h"
#include "core/config/app_paths.h"
#include "core/config/preference.h"
#include "core/kiosk/punch_commands.h"
#include "core/state/session.h"
#include "core/threading/exit_threads.h"
#include "core/util/file_util.h"
#include "core/util/log.h"
#include "core/util/thread_name.h"
#include "ui/accessibility.h"
#include "ui/app.h"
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

bool display_available() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

// Camera frames, megabytes each, come and go many times a second on the
// camera's and GStreamer's threads. After the first such block is freed
// glibc raises its mmap threshold, and from then on frames are carved out of
// per-thread arenas whose pages stay resident long after the frames went
// (some 10 MiB at 1920x1080). A fixed threshold keeps every block of 1 MiB
// and more in a mapping of its own, returned at once; two arenas instead of
// one per core and thread keep the small blocks together. An installation's
// own GLIBC_TUNABLES wins.
void bound_allocator() {
    if (std::getenv("GLIBC_TUNABLES") != nullptr)
        return;
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_ARENA_MAX, 2);
}

}  // namespace

int run_main(int argc, char** argv) {
    // Before any thread starts.
    bound_allocator();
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

    // The class part of the window's WM_CLASS.
    QCoreApplication::setApplicationName("Kestro-Attend");
    QApplication application(argc, argv);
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
    set_ui_dispatcher(dispatcher);
    int status = 0;
    {
        SystemdWatchdog watchdog;
        // A full-screen kiosk scales its 600-pixel-high design to the screen.
        const bool fullscreen = preference::fullscreen();
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (fullscreen && screen != nullptr)
            style::set_scale(std::max(1.0, screen->geometry().height() / 600.0));
        App window;
        // SIGTERM and SIGINT close the kiosk as a confirmed close does.
        StopSignals stop_signals;
        QObject::connect(&stop_signals, &StopSignals::stopRequested, &window,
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
        // Ready once the first screen shows, that is when the loop first runs;
        // then the camera module loads in the background while the splash shows.
        dispatcher->post([&watchdog] {
            watchdog.ready();
            preload_camera_module();
        });
        status = QApplication::exec();
        spdlog::info("App Closed");
        // Workers still waiting for the UI thread are released; later sets and
        // posts return at once.
        dispatcher->shutdown();
        // The heartbeat and attempts under way end within their current server
        // call; the session they use lives until then. A call that does not
        // end in time must not keep a closed kiosk running: leave at once.
        const bool calls_done = join_exit_threads(EXIT_WAIT);
        window.complete_unregistering();
        if (!calls_done) {
            spdlog::warn("Server calls still under way at exit; leaving without them");
            spdlog::default_logger()->flush();
            std::fflush(nullptr);
            std::_Exit(status);
        }
    }
    set_ui_dispatcher(nullptr);
    // Capture and decoding threads end after their current read. One stuck in
    // a read that never returns must not hold up the exit, nor run into the
    // teardown of the process's statics: then the process leaves at once.
    const bool threads_done = wait_for_detached_threads(std::chrono::seconds(1));
    spdlog::default_logger()->flush();
    if (!threads_done) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace kestro
