#include "core/state/server_clock.h"

#include <spdlog/spdlog.h>
#include <sys/timex.h>
#include <ctime>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

namespace kestro {

using std::chrono::milliseconds;

namespace {

double seconds_of(milliseconds d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace

std::string current_boot_id() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

bool system_clock_synchronised() {
    timex state{};
    // Reads only (modes 0): the kernel's TIME_ERROR means "not synchronised".
    return adjtimex(&state) != TIME_ERROR;
}

std::string duration_text(milliseconds duration) {
    const long long total = (std::llabs(duration.count()) + 500) / 1000;
    const long long days = total / 86400;
    const long long hours = total % 86400 / 3600;
    const long long minutes = total % 3600 / 60;
    if (days > 0)
        return std::to_string(days) + " d " + std::to_string(hours) + " h";
    if (hours > 0)
        return std::to_string(hours) + " h " + (minutes < 10 ? "0" : "") + std::to_string(minutes) +
               " min";
    if (minutes > 0)
        return std::to_string(minutes) + " min";
    return std::to_string(total) + " s";
}

std::string clock_offset_text(milliseconds offset) {
    // The offset is the server's clock minus the kiosk's: positive, the
    // kiosk's clock is behind.
    return "Clock " + duration_text(offset) + (offset.count() >= 0 ? " behind" : " ahead");
}

ServerClock::ServerClock() : ServerClock(Options{}) {}

ServerClock::ServerClock(Options options) : options_(std::move(options)) {}

bool ServerClock::observe(std::time_t server_date, milliseconds round_trip,
                          milliseconds since_reply) {
    if (round_trip > MAX_ROUND_TRIP || round_trip.count() < 0)
        return false;
    ClockReading reading;
    reading.boot_id = options_.boot_id;
    reading.wall = options_.clocks.wall();
    reading.boot_time = options_.clocks.boot();
    // The Date header drops the fraction of its second, and the server read
    // its clock about half the round trip before its reply reached here.
    const auto server_at_reply = std::chrono::system_clock::from_time_t(server_date) +
                                 milliseconds(500) + round_trip / 2 + since_reply;
    reading.offset = std::chrono::duration_cast<milliseconds>(server_at_reply - reading.wall);
    reading.error = milliseconds(500) + round_trip / 2;

    {
        std::lock_guard lock(mutex_);
        latest_ = reading;
        const bool beyond = std::chrono::abs(reading.offset) > CORRECTION_THRESHOLD;
        if (beyond != beyond_threshold_) {
            beyond_threshold_ = beyond;
            if (beyond) {
                spdlog::warn(
                    "The kiosk's clock is {:+.1f} s off the server's (±{:.1f} s): punch times "
                    "follow the server's clock",
                    -seconds_of(reading.offset), seconds_of(reading.error));
            } else {
                spdlog::info("The kiosk's clock is back within {} s of the server's ({:+.1f} s)",
                             CORRECTION_THRESHOLD.count(), -seconds_of(reading.offset));
            }
        }
    }
    read_.notify();
    return true;
}

std::optional<ClockReading> ServerClock::latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

std::optional<ClockReading> ServerClock::latest_of_this_boot() const {
    std::lock_guard lock(mutex_);
    if (latest_ && latest_->boot_id == options_.boot_id)
        return latest_;
    return std::nullopt;
}

std::optional<milliseconds> ServerClock::offset_now() const {
    const auto reading = latest_of_this_boot();
    if (!reading)
        return std::nullopt;
    // The server's time now, carried from the reading by the boot clock, which
    // no setting of the wall clock moves: a wall clock stepped since the
    // reading (NTP correcting it, an operator) is measured anew, not given
    // the old offset.
    const auto truth =
        reading->wall + reading->offset + (options_.clocks.boot() - reading->boot_time);
    return std::chrono::duration_cast<milliseconds>(truth - options_.clocks.wall());
}

milliseconds ServerClock::correction() const {
    const auto offset = offset_now();
    if (!offset || std::chrono::abs(*offset) <= CORRECTION_THRESHOLD)
        return milliseconds(0);
    return *offset;
}

std::optional<milliseconds> ServerClock::shown_offset() const {
    const auto offset = offset_now();
    if (!offset || std::chrono::abs(*offset) <= SHOWN_THRESHOLD)
        return std::nullopt;
    return offset;
}

std::chrono::system_clock::time_point ServerClock::true_now() const {
    return options_.clocks.wall() + correction();
}

std::optional<std::chrono::system_clock::time_point> ServerClock::true_time_at(
    milliseconds boot_time) const {
    const auto reading = latest_of_this_boot();
    if (!reading)
        return std::nullopt;
    // Counted from the reading with the boot clock, which no setting of the
    // wall clock moves.
    return reading->wall + reading->offset - (reading->boot_time - boot_time);
}

}  // namespace kestro
