// The program. It links Qt's widgets and nothing else of the kiosk: it shows
// the splash at once, then loads the kiosk (lib/kestro-attend/libkestro-kiosk.so,
// with the hundred-odd libraries it brings: HTTPS, the secret store, OpenCV,
// the QR reader) and hands it the application and the splash. Loading those
// before the first window took as long again as Qt's own start.
#include <QApplication>
#include <QPointer>

#include <dlfcn.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/config/app_paths.h"
#include "core/config/preference.h"
#include "ui/display.h"
#include "ui/start_splash.h"
#include "ui/style/splash_picture.h"

#ifndef KESTRO_KIOSK_MODULE
#error "KESTRO_KIOSK_MODULE must name the kiosk's module"
#endif

namespace {

// How long the splash may take to be painted before the kiosk loads anyway.
constexpr int SPLASH_PAINT_WAIT_MS = 500;

using KioskMain = int (*)(int, char**, QWidget*);

// Camera frames, megabytes each, come and go many times a second on the
// camera's and GStreamer's threads. Two arenas instead of one per core and
// thread keep them together, so a freed frame's memory serves the next one
// whichever thread asks. glibc's own mmap threshold is left to rise past a
// frame's size after the first is freed: a fixed one would give every frame
// a mapping of its own, mapped and unmapped each time, a page fault per
// 4 KiB (some 1,500 per 1920x1080 frame from a source that allocates each
// frame) for a few MiB less resident. An installation's own GLIBC_TUNABLES
// wins.
void bound_allocator() {
    if (std::getenv("GLIBC_TUNABLES") != nullptr)
        return;
    mallopt(M_ARENA_MAX, 2);
}

KioskMain load_kiosk() {
    const std::string path = kestro::module_path(KESTRO_KIOSK_MODULE);
    void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (module == nullptr) {
        const char* error = dlerror();
        std::fprintf(stderr, "Cannot load the kiosk %s: %s\n", path.c_str(),
                     error != nullptr ? error : "unknown error");
        return nullptr;
    }
    auto* kiosk_main = reinterpret_cast<KioskMain>(dlsym(module, "kestro_kiosk_main"));
    if (kiosk_main == nullptr)
        std::fprintf(stderr, "Cannot use the kiosk %s: it has no kestro_kiosk_main\n",
                     path.c_str());
    return kiosk_main;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread starts.
    bound_allocator();
    // The operator's commands, a missing display, one that is not up yet: the
    // kiosk itself says or waits, as it does without a splash.
    std::optional<QApplication> application;
    // Closed (and deleted) by the kiosk once its own window shows.
    QPointer<kestro::StartSplash> splash;
    if (argc == 1 && kestro::display_available() && kestro::display_up()) {
        // The class part of the window's WM_CLASS.
        QCoreApplication::setApplicationName("Kestro-Attend");
        application.emplace(argc, argv);
        splash =
            new kestro::StartSplash(kestro::preference::fullscreen(),
                                    kestro::splash_logo(kestro::locate_app_paths().RESOURCE_DIR));
        splash->show_painted(SPLASH_PAINT_WAIT_MS);
    }
    const KioskMain kiosk_main = load_kiosk();
    if (kiosk_main == nullptr)
        return 1;
    const int status = kiosk_main(argc, argv, splash.data());
    delete splash.data();
    return status;
}
