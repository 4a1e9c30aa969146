#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/attendance/face_capture.h"

namespace kestro {

// What the metrics say besides the counts: the kiosk's state when written.
struct MetricsState {
    bool up = true;  // false: written as the program ends
    bool registered = false;
    bool server_reachable = false;
    // When the server last answered a call (the wall clock); none yet.
    std::optional<std::chrono::system_clock::time_point> last_answer;
    std::size_t waiting = 0;
    std::size_t unconfirmed = 0;
    std::size_t refused = 0;
    std::chrono::seconds oldest_waiting_age{0};
    bool camera_available = false;
    // The kiosk's clock minus the server's, and its error bound; none
    // without a reading in this boot.
    std::optional<std::chrono::milliseconds> clock_offset;
    std::chrono::milliseconds clock_error{0};
};

// The kiosk's metrics for a fleet's monitoring: face events by result and
// attempt durations, counted since the start, written with the state in the
// Prometheus text exposition format. No names, codes or pictures: nothing
// personal. Not thread-safe: one owner.
class KioskMetrics {
  public:
    // Upper bounds of the attempt-duration buckets, seconds (press or
    // touchless trigger to verdict shown).
    static constexpr std::array<double, 10> DURATION_BUCKETS = {0.1, 0.25, 0.5, 0.75, 1.0,
                                                                1.5, 2.5,  5.0, 10.0, 30.0};

    void count(AttemptResult result, std::chrono::nanoseconds duration);
    std::uint64_t count_of(AttemptResult result) const;
    std::string text(const MetricsState& state, const std::string& version) const;

  private:
    std::array<std::uint64_t, std::size(ALL_ATTEMPT_RESULTS)> results_{};
    std::array<std::uint64_t, DURATION_BUCKETS.size()> buckets_{};  // not cumulative
    std::uint64_t durations_ = 0;
    double duration_sum_ = 0;
};

// Writes `text` to `path` for node exporter's textfile collector: a
// temporary file in the same folder, renamed over it, mode 0640 (the owner,
// and the folder's group when the folder is set up for the exporter). False,
// with one error line per kind of failure, when it cannot.
bool write_metrics_file(const std::filesystem::path& path, const std::string& text);

}  // namespace kestro
