// Exec -> first window mapped, for the kiosk next to a minimal Qt Widgets
// window (bench_min_window), median of N starts each, on the X display in
// DISPLAY (run it under Xvfb without a window manager). The time is taken
// from just before the fork to the X server's MapNotify of the program's
// first top-level window, seen on the root window.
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

// Milliseconds from exec to the first top-level map, or -1 after 10 s.
double time_to_map(Display* display, const char* program) {
    XSync(display, True);  // drop what came before
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    double result = -1;
    const int fd = ConnectionNumber(display);
    while (Clock::now() - start < std::chrono::seconds(10)) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && result < 0) {
                result = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            }
        }
        if (result >= 0)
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
    std::vector<double> reference;
    // Interleaved, so both see the same cache and load.
    for (int i = 0; i < runs + 1; ++i) {
        const double k = time_to_map(display, argv[2]);
        const double r = time_to_map(display, argv[3]);
        if (i == 0)
            continue;  // the first start of each warms the page cache
        kiosk.push_back(k);
        reference.push_back(r);
    }
    std::printf("exec -> window mapped, median of %d: kiosk %.1f ms, minimal Qt window %.1f ms\n",
                runs, median(kiosk), median(reference));
    XCloseDisplay(display);
    return 0;
}
