/*
 * Converts between clock times, the server's text form and the local zone's offset. Parsing walks
 * one position through the text: each helper moves it on success and leaves it alone on failure,
 * so the first mismatch ends the chain, and ranges are checked only once all six fields are read.
 * The local-time functions rest on the C library's zone data.
 */
#include "core/util/time_util.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>

namespace kestro {

namespace {

// Reads 1..max_digits digits (the %m, %d, ... fields accept one or two).
bool read_number(std::string_view text, std::size_t& pos, int min_digits, int max_digits,
                 int& out) {
    // Only digits count, so a sign or a space fails. At most four digits are asked for here, which
    // an int always holds. In "2024-011-05" the month takes "01" and the next '1' then fails as a
    // separator.
    std::size_t end = pos;
    while (end < text.size() && end - pos < static_cast<std::size_t>(max_digits) &&
           text[end] >= '0' && text[end] <= '9') {
        ++end;
    }
    if (end - pos < static_cast<std::size_t>(min_digits))
        return false;
    std::from_chars(text.data() + pos, text.data() + end, out);
    pos = end;
    return true;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

// `month` must be 1 to 12, since it indexes the table. Century years are leap only when divisible
// by 400: February has 28 days in 1900, 29 in 2000.
int days_in_month(int year, int month) {
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : DAYS[month - 1];
}

}  // namespace

std::optional<ServerTime> parse_server_time(std::string_view text) {
    ServerTime t;
    std::size_t pos = 0;
    if (!read_number(text, pos, 4, 4, t.year) || !expect(text, pos, '-') ||
        !read_number(text, pos, 1, 2, t.month) || !expect(text, pos, '-') ||
        !read_number(text, pos, 1, 2, t.day) || !expect(text, pos, ' ') ||
        !read_number(text, pos, 1, 2, t.hour) || !expect(text, pos, ':') ||
        !read_number(text, pos, 1, 2, t.minute) || !expect(text, pos, ':') ||
        !read_number(text, pos, 1, 2, t.second) || pos != text.size()) {
        return std::nullopt;
    }
    // The month is tested before days_in_month() uses it. Seconds of 60 and 61 pass, leaving room
    // for leap seconds.
    if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > days_in_month(t.year, t.month) || t.hour > 23 || t.minute > 59 || t.second > 61) {
        return std::nullopt;
    }
    return t;
}

// Pads what the parser lets through unpadded: "2024-1-5 7:3:9" comes back as "2024-01-05
// 07:03:09".
std::string format_server_time(const ServerTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buf;
}

std::string local_time_text(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return buf;
}

long standard_utc_offset_seconds() {
    tzset();
    // The winter offset, as the peers compute it: the smaller of the offsets
    // on this year's January 1 and July 1 (south and north alike). glibc's
    // `timezone` follows the tz data's idea of "standard", which is summer
    // time in zones such as Europe/Dublin.
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    const auto offset_on = [&today](int month) {
        std::tm day{};
        day.tm_year = today.tm_year;
        day.tm_mon = month;
        day.tm_mday = 1;
        // Noon keeps clear of clock changes around midnight, and -1 makes mktime work out itself
        // whether summer time applies.
        day.tm_hour = 12;
        day.tm_isdst = -1;
        const std::time_t t = std::mktime(&day);
        std::tm local{};
        localtime_r(&t, &local);
        return local.tm_gmtoff;
    };
    // Berlin gives 3600 and 7200, so 3600; Sydney gives 39600 and 36000, so 36000.
    return std::min(offset_on(0), offset_on(6));
}

}  // namespace kestro
