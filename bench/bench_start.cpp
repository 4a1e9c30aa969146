// Exec -> first window mapped, for the kiosk next to a minimal Qt Widgets
// window (bench_min_window), median of N starts each, on the X display in
// DISPLAY (run it under Xvfb without a window manager). The time is taken
// from just before the fork to the X server's MapNotify of the program's
// first top-level window, seen on the root window. For the kiosk, whose
// first window is its start splash, also to the map of its own window
// (the one named "Kestro Attend", the kiosk loaded and its first screen made).
//
//   bench_start <runs> <kiosk> <reference>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Start {
    double first = -1;  // milliseconds to the first top-level map
    double named = -1;  // to the map of the window named "Kestro Attend"
};

bool named_kiosk(Display* display, Window window) {
    char* name = nullptr;
    const bool kiosk = XFetchName(display, window, &name) != 0 && name != nullptr &&
                       std::string(name) == "Kestro Attend";
    if (name != nullptr)
        XFree(name);
    return kiosk;
}

// From exec to the maps, each -1 when not seen within 10 s.
Start time_to_map(Display* display, const char* program, bool wait_for_named) {
    XSync(display, True);  // drop what came before
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    Start result;
    const int fd = ConnectionNumber(display);
    while (Clock::now() - start < std::chrono::seconds(10)) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != MapNotify)
                continue;
            const double now =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (result.first < 0)
                result.first = now;
            if (result.named < 0 && named_kiosk(display, event.xmap.window))
                result.named = now;
        }
        if (result.first >= 0 && (!wait_for_named || result.named >= 0))
            break;
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(fd, &fds);
        timeval tv{0, 1000};
        select(fd + 1, &fds, nullptr, nullptr, &tv);
    }
    kill(child, SIGTERM);
    int status = 0;
    for (int i = 0; i < 300 && waitpid(child, &status, WNOHANG) == 0; ++i)
        usleep(10000);
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return result;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_start <runs> <kiosk> <reference>\n");
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open display\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    std::vector<double> kiosk;
    std::vector<double> kiosk_window;
    std::vector<double> reference;
    // Interleaved, so both see the same cache and load.
    for (int i = 0; i < runs + 1; ++i) {
        const Start k = time_to_map(display, argv[2], /*wait_for_named=*/true);
        const Start r = time_to_map(display, argv[3], /*wait_for_named=*/false);
        if (i == 0)
            continue;  // the first start of each warms the page cache
        kiosk.push_back(k.first);
        kiosk_window.push_back(k.named);
        reference.push_back(r.first);
    }
    const double reference_ms = median(reference);
    std::printf(
        "exec -> window mapped, median of %d: kiosk %.1f ms (%.2fx), minimal Qt window %.1f ms; "
        "the kiosk's own window (loaded, first screen made) %.1f ms (%.2fx)\n",
        runs, median(kiosk), median(kiosk) / reference_ms, reference_ms, median(kiosk_window),
        median(kiosk_window) / reference_ms);
    XCloseDisplay(display);
    return 0;
}
