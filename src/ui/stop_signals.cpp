/*
 * Turns SIGTERM and SIGINT into stop_requested() in the event loop. on_signal() writes the
 * signal's number as one byte to fds_[0]; the notifier on fds_[1] then calls read_signal(), which
 * emits once per byte.
 */
#include "ui/stop_signals.h"

#include <QSocketNotifier>

#include <spdlog/spdlog.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace kestro {

namespace {

constexpr int STOP_SIGNALS[] = {SIGTERM, SIGINT};

volatile std::sig_atomic_t write_fd = -1;

void on_signal(int number) {
    // write() may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    // Nothing but a write here: the UI thread does the rest.
    [[maybe_unused]] const ssize_t n = ::write(write_fd, &byte, 1);
    errno = saved;
}

}  // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0) {
        spdlog::error("Cannot watch for stop signals: {}", std::strerror(errno));
        return;
    }
    // Set before the handlers are installed, so that no signal finds it still at -1.
    write_fd = fds_[0];
    notifier_ = new QSocketNotifier(fds_[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { read_signal(); });
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : STOP_SIGNALS)
        sigaction(number, &action, nullptr);
}

StopSignals::~StopSignals() {
    // Default handling comes back before the descriptors close, so no later signal writes to a
    // closed or reused one.
    for (const int number : STOP_SIGNALS)
        std::signal(number, SIG_DFL);
    write_fd = -1;
    for (const int fd : fds_) {
        if (fd >= 0)
            ::close(fd);
    }
}

void StopSignals::read_signal() {
    unsigned char byte = 0;
    // The sockets are non-blocking: the loop drains what is queued, then read() fails and ends it.
    while (::read(fds_[1], &byte, 1) == 1)
        emit stop_requested(byte);
}

}  // namespace kestro
