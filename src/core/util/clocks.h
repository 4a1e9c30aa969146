#pragma once

#include <chrono>
#include <functional>

namespace kestro {

// CLOCK_BOOTTIME: time since boot, suspend included; no setting of the wall
// clock moves it.
std::chrono::milliseconds boot_clock_now();

// The kiosk's three clocks, carried together in the options of whatever
// reads the time, so that a test moves them as one (tests/support's
// ManualClocks):
// - wall: the system clock, what a punch's time says; it may be set or step;
// - steady: time-outs, pauses and intervals within the run;
// - boot: CLOCK_BOOTTIME, for ages within one boot.
// A default Clocks reads the system's.
struct Clocks {
    using Wall = std::chrono::system_clock;
    using Steady = std::chrono::steady_clock;

    std::function<Wall::time_point()> wall = Wall::now;
    std::function<Steady::time_point()> steady = Steady::now;
    std::function<std::chrono::milliseconds()> boot = boot_clock_now;
    // Clocks that move only when a test moves them: what waits for a time to
    // come waits to be told the clocks moved instead (PunchSender::clock_moved).
    bool manual = false;
};

}  // namespace kestro
