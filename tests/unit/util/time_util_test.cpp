#include "core/util/time_util.h"

#include <gtest/gtest.h>

#include "scoped_time_zone.h"

namespace kestro {
namespace {

using test::ScopedTimeZone;

// The face event's offset is the zone's winter offset, positive east of UTC.
TEST(TimeZone, StandardOffsetIsTheSmallerOfJanuaryAndJuly) {
    const std::pair<const char*, long> cases[] = {
        {"Europe/Dublin", 0},          // tz data calls its summer time "standard"
        {"Asia/Kolkata", 19800},       // one offset all year
        {"America/New_York", -18000},  // north
        {"Australia/Sydney", 36000},   // south: winter is July
        {"Africa/Casablanca", 3600},   // +01 on both days; +00 only around Ramadan
        {"UTC", 0},
    };
    for (const auto& [zone, offset] : cases) {
        ScopedTimeZone scoped(zone);
        EXPECT_EQ(standard_utc_offset_seconds(), offset) << zone;
    }
}

}  // namespace
}  // namespace kestro
