#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/threading/signal.h"
#include "core/util/clocks.h"
#include "core/util/time_util.h"

namespace kestro {

// A comparison of the server's clock with the kiosk's, from one reply's Date
// header.
struct ClockReading {
    // The server's clock minus the kiosk's wall clock: positive when the
    // kiosk's clock is behind.
    std::chrono::milliseconds offset{0};
    // The true offset lies within offset ± error.
    std::chrono::milliseconds error{0};
    // The kiosk's wall clock and CLOCK_BOOTTIME when the reply came, and the
    // boot it came in.
    std::chrono::system_clock::time_point wall;
    std::chrono::milliseconds boot_time{0};
    std::string boot_id;
};

// /proc/sys/kernel/random/boot_id; empty when it cannot be read.
std::string current_boot_id();
// Whether the kernel calls the system clock synchronised (adjtimex).
bool system_clock_synchronised();

// "45 s", "12 min", "1 h 02 min", "3 d 2 h": a duration, rounded, unsigned.
std::string duration_text(std::chrono::milliseconds duration);
// "Clock 1 h 02 min behind", "Clock 45 s ahead": the kiosk's clock against
// the server's, for the footer.
std::string clock_offset_text(std::chrono::milliseconds offset);

// What the kiosk knows of the server's clock: the latest good reading.
// Thread-safe.
class ServerClock {
  public:
    struct Options {
        Clocks clocks;  // the wall and the boot clock
        std::string boot_id = current_boot_id();
        std::function<bool()> synchronised = system_clock_synchronised;
    };

    // Past this, punch times follow the server's clock.
    static constexpr std::chrono::seconds CORRECTION_THRESHOLD{5};
    // Past this, the operator is shown the offset.
    static constexpr std::chrono::seconds SHOWN_THRESHOLD{60};
    // Replies slower than this say too little about the server's time.
    static constexpr std::chrono::milliseconds MAX_ROUND_TRIP{1000};

    ServerClock();
    explicit ServerClock(Options options);

    // A reply with the Date header `server_date` (whole seconds) whose
    // request took `round_trip` from sending to the reply's first byte,
    // which came `since_reply` ago. True when it became the latest reading.
    bool observe(std::time_t server_date, std::chrono::milliseconds round_trip,
                 std::chrono::milliseconds since_reply = {});

    std::optional<ClockReading> latest() const;
    // The latest reading when it is from this boot.
    std::optional<ClockReading> latest_of_this_boot() const;
    // The server's clock minus the wall clock now, from this boot's reading
    // carried to now by the boot clock; none without one.
    std::optional<std::chrono::milliseconds> offset_now() const;
    // What to add to the wall clock for a punch time now: offset_now() when
    // it is past CORRECTION_THRESHOLD, else zero.
    std::chrono::milliseconds correction() const;
    // The offset to show the operator, when past SHOWN_THRESHOLD.
    std::optional<std::chrono::milliseconds> shown_offset() const;
    // The best estimate of the true time now: the wall clock, corrected.
    std::chrono::system_clock::time_point true_now() const;
    // The true time of the instant that had CLOCK_BOOTTIME `boot_time` in
    // this boot, from this boot's reading; none without one.
    std::optional<std::chrono::system_clock::time_point> true_time_at(
        std::chrono::milliseconds boot_time) const;

    std::chrono::system_clock::time_point wall_now() const { return options_.clocks.wall(); }
    std::chrono::milliseconds boot_time() const { return options_.clocks.boot(); }
    const std::string& boot_id() const { return options_.boot_id; }
    bool synchronised() const { return options_.synchronised(); }

    // Notified after every new latest reading, on the observing thread.
    Signal<>& read() { return read_; }

  private:
    Options options_;
    mutable std::mutex mutex_;
    std::optional<ClockReading> latest_;
    bool beyond_threshold_ = false;
    Signal<> read_;
};

}  // namespace kestro
