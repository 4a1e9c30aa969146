#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/threading/ui_timer.h"

namespace kestro {

// Tells systemd the kiosk is up and, when the unit has a watchdog, that its
// UI thread still serves events: the pings are posted calls on the UI thread,
// so a frozen UI thread stops them and systemd restarts the kiosk. Outside
// systemd (no NOTIFY_SOCKET) it does nothing.
// Tells systemd what the kiosk shows now (STATUS=, as `systemctl status` and
// the journal show it), when it differs from what it last said. Outside
// systemd it only logs the change. UI thread.
void notify_status(const std::string& line);

class SystemdWatchdog {
  public:
    // Logs whether the watchdog is active and how often it is pinged, on
    // the UI thread of `ui`.
    explicit SystemdWatchdog(std::shared_ptr<UiDispatcher> ui);
    SystemdWatchdog(const SystemdWatchdog&) = delete;
    SystemdWatchdog& operator=(const SystemdWatchdog&) = delete;

    // Sends READY=1 (call once the first screen shows) and starts the pings.
    void ready();

    // A third of the unit's WatchdogSec, when there is a watchdog.
    std::optional<std::chrono::milliseconds> interval() const { return interval_; }

  private:
    void ping();

    std::optional<std::chrono::milliseconds> interval_;
    std::optional<UiTimer> pings_;
};

}  // namespace kestro
