#pragma once

#include <atomic>
#include <chrono>
#include <functional>

#include "core/util/clocks.h"

namespace kestro::test {

// The system's clocks but the wall clock, which `wall` gives (and the boot
// clock, when `boot` is given): a test that sets the time a rule reads and
// leaves the rest to run.
inline Clocks with_wall(std::function<std::chrono::system_clock::time_point()> wall,
                        std::function<std::chrono::milliseconds()> boot = boot_clock_now) {
    Clocks clocks;
    clocks.wall = std::move(wall);
    clocks.boot = std::move(boot);
    return clocks;
}

// The system's clocks but a steady clock the test moves, told to what waits
// on it (manual).
inline Clocks with_manual_steady(std::function<std::chrono::steady_clock::time_point()> steady) {
    Clocks clocks;
    clocks.steady = std::move(steady);
    clocks.manual = true;
    return clocks;
}

// Clocks a test moves by hand. advance() moves the wall, the steady and the
// boot clock together, as time passing does; step_wall() moves the wall
// clock alone, as setting it does. What waits for a time to come on them
// waits to be told (manual), not for time. Thread-safe.
class ManualClocks {
  public:
    using Wall = std::chrono::system_clock;
    using Steady = std::chrono::steady_clock;

    // From the real clocks' readings unless told otherwise: a dispatcher
    // that workers post to from real time reads the steady one.
    explicit ManualClocks(Wall::time_point wall = Wall::now(),
                          Steady::time_point steady = Steady::now(),
                          std::chrono::milliseconds boot = boot_clock_now())
        : wall_(wall.time_since_epoch()), steady_(steady.time_since_epoch()), boot_(boot) {}
    ManualClocks(const ManualClocks&) = delete;
    ManualClocks& operator=(const ManualClocks&) = delete;

    // Reading this object, which must outlive them.
    Clocks clocks() {
        Clocks clocks;
        clocks.wall = [this] { return wall(); };
        clocks.steady = [this] { return steady(); };
        clocks.boot = [this] { return boot(); };
        clocks.manual = true;
        return clocks;
    }

    Wall::time_point wall() const { return Wall::time_point(wall_.load()); }
    Steady::time_point steady() const { return Steady::time_point(steady_.load()); }
    std::chrono::milliseconds boot() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(boot_.load());
    }

    void advance(std::chrono::nanoseconds by) {
        wall_ = wall_.load() + std::chrono::duration_cast<Wall::duration>(by);
        steady_ = steady_.load() + std::chrono::duration_cast<Steady::duration>(by);
        boot_ = boot_.load() + by;
    }
    void step_wall(std::chrono::nanoseconds by) {
        wall_ = wall_.load() + std::chrono::duration_cast<Wall::duration>(by);
    }

  private:
    std::atomic<Wall::duration> wall_;
    std::atomic<Steady::duration> steady_;
    std::atomic<std::chrono::nanoseconds> boot_;
};

}  // namespace kestro::test
