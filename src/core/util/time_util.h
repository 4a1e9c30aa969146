#pragma once

#include <chrono>
#include <compare>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestro {

// The server's time texts, "%Y-%m-%d %H:%M:%S", as broken-down fields.
struct ServerTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // clang-tidy 14 reads the defaulted comparison as a literal 0 compare.
    auto operator<=>(const ServerTime&) const = default;  // NOLINT(modernize-use-nullptr)
};

// Strict parse: the whole text must match and name a real date and time.
std::optional<ServerTime> parse_server_time(std::string_view text);
std::string format_server_time(const ServerTime& time);

// Local wall-clock time of `when` as "%Y-%m-%d %H:%M:%S".
std::string local_time_text(std::chrono::system_clock::time_point when);

// The local time zone's standard offset from UTC in seconds, east positive,
// without daylight saving time.
long standard_utc_offset_seconds();

}  // namespace kestro
