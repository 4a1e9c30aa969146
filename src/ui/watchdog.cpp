/*
 * Reports status, readiness and watchdog pings to systemd through sd_notify(). The constructor
 * sets up the timer only when a watchdog is enabled; ready() sends the first ping, and ping()
 * starts the timer again each time.
 */
#include "ui/watchdog.h"

#include <systemd/sd-daemon.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdint>

namespace kestro {

void notify_status(const std::string& line) {
    // Starts empty, so an empty first line is not reported.
    static std::string last;
    if (line == last)
        return;
    last = line;
    spdlog::info("Status: {}", line);
    sd_notify(0, ("STATUS=" + line).c_str());
}

SystemdWatchdog::SystemdWatchdog(std::shared_ptr<UiDispatcher> ui) {
    std::uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        // Microseconds to a third in milliseconds: 30000000 becomes 10000. Timeouts under 3000
        // would give 0, hence the minimum of 1.
        interval_ = std::chrono::milliseconds(std::max<std::uint64_t>(usec / 3000, 1));
        spdlog::info("systemd watchdog active: WATCHDOG=1 every {} ms", interval_->count());
        pings_.emplace(std::move(ui), *interval_, [this] { ping(); });
    } else {
        spdlog::info("systemd watchdog not active");
    }
}

void SystemdWatchdog::ready() {
    sd_notify(0, "READY=1");
    // ping() uses pings_, which is set only together with interval_.
    if (interval_)
        ping();
}

void SystemdWatchdog::ping() {
    sd_notify(0, "WATCHDOG=1");
    // Started again from the UI thread itself: it runs only while that
    // thread serves its queue.
    pings_->start();
}

}  // namespace kestro
