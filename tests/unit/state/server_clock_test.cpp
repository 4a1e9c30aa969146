#include "core/state/server_clock.h"

#include <gtest/gtest.h>

#include "core/api/http_client.h"
#include "log_capture.h"
#include "manual_clocks.h"
#include "temp_dir.h"
#include "testing/https_server.h"
#include "testing/test_pki.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

class ServerClockTest : public ::testing::Test {
  protected:
    std::shared_ptr<ServerClock> make_clock() {
        return std::make_shared<ServerClock>(ServerClock::Options{
            .clocks = test::with_wall([this] { return wall; }, [this] { return boot; }),
            .boot_id = "boot-A",
            .synchronised = [] { return true; }});
    }
    // A whole second, so that the Date header's truncation is half a second.
    std::chrono::system_clock::time_point wall =
        std::chrono::system_clock::time_point(1'800'000'000s);
    milliseconds boot{60'000};
};

// The offset is the server's time, half a second for the Date header's lost
// fraction and half the round trip on, minus the kiosk's wall clock; the
// error is ±(0.5 s + half the round trip). Slow replies say nothing.
TEST_F(ServerClockTest, ReadingsFromTheDateHeader) {
    struct Case {
        const char* name;
        std::chrono::seconds server_ahead;
        milliseconds round_trip;
        bool taken;
        milliseconds offset;
        milliseconds correction;
        std::optional<const char*> shown;
    };
    const std::vector<Case> cases = {
        {"right clock", 0s, 200ms, true, 600ms, 0ms, std::nullopt},
        {"4 s behind: sent as it is", 4s, 0ms, true, 4500ms, 0ms, std::nullopt},
        {"an hour ahead", -3600s, 100ms, true, -3'599'450ms, -3'599'450ms, "Clock 59 min ahead"},
        {"two minutes behind", 120s, 0ms, true, 120'500ms, 120'500ms, "Clock 2 min behind"},
        {"slow round trip", -3600s, 1001ms, false, 0ms, 0ms, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto clock = make_clock();
        EXPECT_EQ(clock->observe(std::chrono::system_clock::to_time_t(wall + c.server_ahead),
                                 c.round_trip),
                  c.taken);
        EXPECT_EQ(clock->latest().has_value(), c.taken);
        EXPECT_EQ(clock->correction(), c.correction);
        EXPECT_EQ(clock->true_now(), wall + c.correction);
        const auto shown = clock->shown_offset();
        EXPECT_EQ(shown.has_value(), c.shown.has_value());
        if (!c.taken)
            continue;
        EXPECT_EQ(clock->latest()->offset, c.offset);
        EXPECT_EQ(clock->latest()->error, 500ms + c.round_trip / 2);
        EXPECT_EQ(clock->latest()->boot_id, "boot-A");
        if (shown && c.shown) {
            EXPECT_EQ(clock_offset_text(*shown), *c.shown);
        }
    }
}

// A later good reading replaces the earlier one; a slow one does not. The
// log says when the offset passes the threshold and when it is back.
TEST_F(ServerClockTest, TheLatestGoodReadingCountsAndCrossingsAreLogged) {
    test::LogCapture log;
    const auto clock = make_clock();
    const auto at = [&](std::chrono::seconds ahead) {
        return std::chrono::system_clock::to_time_t(wall + ahead);
    };
    ASSERT_TRUE(clock->observe(at(-3600s), 0ms));
    ASSERT_TRUE(clock->observe(at(-3601s), 0ms));
    EXPECT_FALSE(clock->observe(at(0s), 1500ms));
    EXPECT_EQ(clock->latest()->offset, -3'600'500ms);
    ASSERT_TRUE(clock->observe(at(0s), 0ms));
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "warning The kiosk's clock is +3599.5 s off the server's (±0.5 s): punch times "
              "follow the server's clock");
    EXPECT_EQ(lines[1], "info The kiosk's clock is back within 5 s of the server's (-0.5 s)");

    // The boot clock places an earlier instant of this boot on the server's
    // clock, whatever the wall clock did since.
    boot += 10min;
    ASSERT_TRUE(clock->observe(at(-3600s), 0ms));
    const auto earlier = clock->true_time_at(boot - 90s);
    ASSERT_TRUE(earlier);
    EXPECT_EQ(*earlier, wall - 3600s + 500ms - 90s);
}

// A step of the wall clock after the reading (NTP correcting a clock ten
// minutes fast) changes the correction at once, before any new reading: the
// next punch carries the true time, not the old offset.
TEST_F(ServerClockTest, AWallClockStepAfterTheReadingIsMeasuredByTheBootClock) {
    struct Case {
        const char* name;
        std::chrono::seconds step;  // of the wall clock, after the reading
        milliseconds correction;
    };
    for (const auto& c :
         {Case{"corrected by NTP", -600s, 0ms}, Case{"stepped further ahead", 300s, -899'500ms},
          Case{"stepped behind the server", -1200s, 600'500ms}}) {
        SCOPED_TRACE(c.name);
        const auto clock = make_clock();
        // The kiosk's clock 10 min fast (the server's Date is 599.5 s behind it).
        ASSERT_TRUE(clock->observe(std::chrono::system_clock::to_time_t(wall - 600s), 0ms));
        const auto server_now = wall - 600s + 500ms;
        EXPECT_EQ(clock->true_now(), server_now);
        // Thirty seconds later by the boot clock, the wall clock stepped.
        boot += 30s;
        wall += 30s + c.step;
        EXPECT_EQ(clock->correction(), c.correction);
        EXPECT_EQ(clock->true_now(), c.correction == 0ms ? wall : server_now + 30s);
        wall -= 30s + c.step;
        boot -= 30s;
    }
}

TEST(ClockTexts, AmountsForTheOperator) {
    const struct {
        milliseconds offset;
        const char* text;
    } cases[] = {
        {61'000ms, "Clock 1 min behind"},
        {-45'400ms, "Clock 45 s ahead"},
        {3'720'000ms, "Clock 1 h 02 min behind"},
        {-(3 * 86'400'000ms + 7'200'000ms), "Clock 3 d 2 h ahead"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clock_offset_text(c.offset), c.text) << c.text;
}

// Every reply of a call given the clock carries a reading, the server's
// Date header read by curl's parser; a held reply is too slow to count.
TEST(ServerClockReplies, EachReplyGivesAReading) {
    test::TempDir dir;
    const test::Pki pki = test::make_test_pki(dir.str());
    test::HttpsServer server(pki);
    // An hour and a half ahead of the kiosk.
    const auto ahead = std::chrono::system_clock::now() + 90min;
    const std::time_t date = std::chrono::system_clock::to_time_t(ahead);
    char text[64];
    std::tm utc{};
    gmtime_r(&date, &utc);
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    test::Reply dated = test::Reply::json(200, "{}");
    dated.headers = {{"date", text}};
    test::Reply slow = dated;
    slow.delay = 1200ms;
    server.script("GET", "/dated", dated);
    server.script("GET", "/slow", slow);
    server.script("GET", "/undated", test::Reply::json(200, "{}"));

    auto clock = std::make_shared<ServerClock>();
    http::Request request;
    request.options.extra_ca_file = pki.ca_file;
    request.options.server_clock = clock;
    request.url = server.url() + "/dated";
    http::perform(request);
    ASSERT_TRUE(clock->latest());
    const auto first = *clock->latest();
    EXPECT_NEAR(std::chrono::duration<double>(first.offset).count(), 5400, 1.5);
    EXPECT_LT(first.error, 1s);
    EXPECT_EQ(first.boot_id, current_boot_id());
    // The held reply, dated alike, is not taken: the reading stays.
    request.url = server.url() + "/slow";
    http::perform(request);
    EXPECT_EQ(clock->latest()->offset, first.offset);
    EXPECT_EQ(clock->latest()->boot_time, first.boot_time);
    // The test server dates its replies itself: the true time.
    request.url = server.url() + "/undated";
    http::perform(request);
    EXPECT_NEAR(std::chrono::duration<double>(clock->latest()->offset).count(), 0, 1.5);
}

}  // namespace
}  // namespace kestro
