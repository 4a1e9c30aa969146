#include "core/punches/punch_sender.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "core/threading/runtime.h"
#include "core/util/base64.h"
#include "eventually.h"
#include "log_capture.h"
#include "manual_clocks.h"
#include "server_fixture.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;
using test::Reply;

constexpr const char* EVENT_PATH = "/api/device/v5/registerevent";

constexpr const char* CHECKIN = test::CHECKIN_EVENT;
constexpr const char* REFUSED =
    R"({"statusDescription": "", "statusCode": "NO_MATCH_FOUND", "returnValue": null})";

KeptPunch punch(const std::string& time, std::uint8_t fill) {
    KeptPunch p;
    p.jpeg = {0xFF, 0xD8, fill, 0xFF, 0xD9};
    p.time = time;
    p.timezone = -18000;
    p.device_code = "D1";
    p.captured_at = std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return p;
}

class PunchSenderTest : public ::testing::Test, protected test::ServerFixture {
  protected:
    // Before the rest: it goes last, after the threads it joins.
    Runtime runtime;
    PunchSenderTest() : ServerFixture(2s, 2s) { register_session(); }
    // The sender's thread uses the session: it ends before the session goes.
    void TearDown() override { EXPECT_TRUE(runtime.join_exit_threads(10s)); }

    std::unique_ptr<PunchSender> start_sender() {
        auto service = std::make_shared<DataService>(session, options);
        return std::make_unique<PunchSender>(
            runtime, outbox,
            [service](const KeptPunch& p, const std::function<bool()>& written) {
                return service->register_event_at(p.jpeg, "FACE", p.time, p.timezone, written);
            },
            [this](const KeptPunch& p, const PunchSender::Reply& reply) {
                std::lock_guard lock(mutex);
                answered.emplace_back(p.time, display_text(reply.statusCode));
            },
            PunchSender::Options{50ms, 200ms, {}});
    }
    std::vector<Json> sent_events() { return test::bodies_to(server, EVENT_PATH); }
    std::size_t answered_count() {
        std::lock_guard lock(mutex);
        return answered.size();
    }

    std::shared_ptr<PunchOutbox> outbox =
        std::make_shared<PunchOutbox>(PunchOutbox::Options{});  // in memory
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> answered;
};

// Kept punches go in sequence with their capture's time, each once: what
// becomes of the first depends on how its send failed, and it never holds
// the next one. One that may have been recorded is set aside, not deleted.
TEST_F(PunchSenderTest, EachPunchOnceAndOneNeverHoldsTheOthers) {
    struct Case {
        const char* name;
        Reply first_reply;  // to the first punch's first send
        bool sent_again;    // certainly not recorded: the same face event later
        const char* warning;
        bool unconfirmed = false;
    };
    const std::vector<Case> cases = {
        {"answered", Reply::json(200, REFUSED), false, ""},
        {"refused for good", Reply::json(400, "{}"), false,
         "The server refused the kept punch of 2027-01-15 08:00:00 (HTTP status 400): deleted"},
        {"not found", Reply::json(404, "{}"), false, "refused the kept punch"},
        {"dropped after sending", Reply::dropped(), false,
         "The punch of 2027-01-15 08:00:00 may have been recorded (Failed to connect to ", true},
        {"no answer", Reply::silent(), false, "may have been recorded", true},
        {"a captive portal's page", Reply::proxy_page(200), false,
         "may have been recorded (the reply is not the server's: HTTP 200 text/html)", true},
        {"a proxy's bad gateway page", Reply::proxy_page(502), false,
         "may have been recorded (HTTP status 502): set aside as unconfirmed", true},
        {"server error", Reply::json(500, "{}"), false, "may have been recorded", true},
        {"gateway time-out", Reply::json(504, "{}"), false, "may have been recorded", true},
        // A server that forgot the token: refused, then recorded with a new one.
        {"held token refused", Reply::json(401, "{}"), true, ""},
        {"unavailable", Reply::json(503, "{}"), true, ""},
        {"too many requests", Reply::json(429, "{}"), true, ""},
        {"request time-out", Reply::json(408, "{}"), true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clear_script();
        server.clear_requests();
        server.script("POST", "/oauth/token", Reply::json(200, test::TOKEN_REPLY));
        server.script("POST", EVENT_PATH, c.first_reply);
        server.script("POST", EVENT_PATH, Reply::json(200, CHECKIN));
        {
            std::lock_guard lock(mutex);
            answered.clear();
        }
        outbox = std::make_shared<PunchOutbox>(PunchOutbox::Options{});
        ASSERT_TRUE(outbox->keep(punch("2027-01-15 08:00:00", 1)));
        ASSERT_TRUE(outbox->keep(punch("2027-01-15 08:00:05", 2)));
        test::LogCapture log;
        const auto sender = start_sender();
        ASSERT_TRUE(test::eventually([&] { return outbox->count() == 0; }, 10s));
        sender->stop();
        ASSERT_TRUE(runtime.join_exit_threads(10s));

        const auto events = sent_events();
        ASSERT_EQ(events.size(), c.sent_again ? 3u : 2u);
        EXPECT_EQ(events[0]["time"], "2027-01-15 08:00:00");
        EXPECT_EQ(events[0]["timezone"], -18000);
        EXPECT_EQ(events[0]["registerEventIdData"][0]["rawData"],
                  base64_encode(std::vector<std::uint8_t>{0xFF, 0xD8, 1, 0xFF, 0xD9}));
        if (c.sent_again) {
            EXPECT_EQ(events[1], events[0]);  // the same instant and picture
        }
        EXPECT_EQ(events.back()["time"], "2027-01-15 08:00:05");
        std::lock_guard lock(mutex);
        ASSERT_FALSE(answered.empty());
        EXPECT_EQ(answered.back(),
                  std::make_pair(std::string("2027-01-15 08:00:05"), std::string("SUCCESS")));
        EXPECT_EQ(answered.size(), std::string(c.name) == "answered" || c.sent_again ? 2u : 1u);
        EXPECT_EQ(outbox->unconfirmed_count(), c.unconfirmed ? 1u : 0u);
        if (*c.warning != '\0') {
            EXPECT_TRUE(log.any_contains(c.warning));
        } else {
            EXPECT_FALSE(log.any_contains("deleted"));
            EXPECT_FALSE(log.any_contains("not sent again"));
        }
    }
}

// A punch kept while nothing else happens goes out on its own once the
// server is back: no heartbeat, no capture needed.
TEST_F(PunchSenderTest, AKeptPunchIsTriedOnItsOwn) {
    const auto sender = start_sender();
    ASSERT_TRUE(test::eventually([&] { return server.requests().empty(); }, 1s));
    server.clear_script();
    server.script("POST", "/oauth/token", Reply::dropped());
    ASSERT_TRUE(outbox->keep(punch("2027-01-15 08:00:00", 1)));
    sender->punch_kept();
    // Tried again and again while the server is out of reach.
    ASSERT_TRUE(test::eventually([&] { return server.requests().size() >= 2; }, 5s));
    EXPECT_EQ(outbox->count(), 1u);
    server.clear_script();
    server.script("POST", "/oauth/token", Reply::json(200, test::TOKEN_REPLY));
    server.script("POST", EVENT_PATH, Reply::json(200, CHECKIN));
    ASSERT_TRUE(test::eventually([&] { return answered_count() == 1; }, 5s));
    EXPECT_EQ(outbox->count(), 0u);
    EXPECT_EQ(sent_events().size(), 1u);
}

// A server that refuses every token it issues: each try renews the token
// once, then waits for the back-off, which doubles up to its most; it never
// hammers the server. The back-off runs on a clock the test moves.
TEST_F(PunchSenderTest, RefusedTokensWaitForTheBackOff) {
    server.clear_script();
    server.script("POST", "/oauth/token", Reply::json(200, test::TOKEN_REPLY));
    server.script("POST", EVENT_PATH, Reply::json(401, "{}"));
    ASSERT_TRUE(outbox->keep(punch("2027-01-15 08:00:00", 1)));
    using Clock = std::chrono::steady_clock;
    std::atomic<Clock::time_point> now{Clock::time_point{}};
    std::atomic<int> clock_reads{0};
    std::atomic<int> reads_at_last_try{0};
    std::vector<Clock::duration> tries;  // the clock at each try
    auto service = std::make_shared<DataService>(session, options);
    const auto sender = std::make_unique<PunchSender>(
        runtime, outbox,
        [&, service](const KeptPunch& p, const std::function<bool()>& written) {
            {
                std::lock_guard lock(mutex);
                tries.push_back(now.load().time_since_epoch());
            }
            reads_at_last_try = clock_reads.load();
            return service->register_event_at(p.jpeg, "FACE", p.time, p.timezone, written);
        },
        nullptr, PunchSender::Options{50ms, 200ms, test::with_manual_steady([&] {
                                          ++clock_reads;
                                          return now.load();
                                      })});
    const auto try_count = [&] {
        std::lock_guard lock(mutex);
        return tries.size();
    };
    // After a try the sender reads the clock twice: to set the back-off's end,
    // then to see that it has not come. Then it waits for the clock.
    const auto waiting_for_the_clock = [&] {
        return test::eventually([&] { return clock_reads.load() >= reads_at_last_try.load() + 2; },
                                5s);
    };
    // The first try at once; then one per back-off run out, and none while
    // the clock stands, however long that is.
    ASSERT_TRUE(test::eventually([&] { return sent_events().size() == 1; }, 5s));
    const std::vector<std::chrono::milliseconds> backoffs = {50ms, 100ms, 200ms, 200ms, 200ms};
    for (const auto backoff : backoffs) {
        ASSERT_TRUE(waiting_for_the_clock());
        const std::size_t before = try_count();
        now = now.load() + backoff - 1ms;  // not yet
        sender->clock_moved();
        now = now.load() + 1ms;
        sender->clock_moved();
        ASSERT_TRUE(test::eventually([&] { return try_count() == before + 1; }, 5s));
        // Each later try: the held token refused, a new one refused too.
        ASSERT_TRUE(
            test::eventually([&] { return sent_events().size() == 2 * try_count() - 1; }, 5s));
    }
    sender->stop();
    ASSERT_TRUE(runtime.join_exit_threads(10s));
    EXPECT_EQ(requests_to("/oauth/token"), backoffs.size() + 1);
    EXPECT_EQ(sent_events().size(), 2 * (backoffs.size() + 1) - 1);
    EXPECT_EQ(outbox->count(), 1u);
    EXPECT_EQ(answered_count(), 0u);
    std::lock_guard lock(mutex);
    ASSERT_EQ(tries.size(), backoffs.size() + 1);
    for (std::size_t i = 0; i < backoffs.size(); ++i)
        EXPECT_EQ(tries[i + 1] - tries[i], backoffs[i]) << "try " << i + 2;
}

// A server that asks to be left alone (503 or 429 with Retry-After, in
// seconds) gets nothing before that time, whoever wakes the sender: not the
// back-off, not another call that succeeded.
TEST_F(PunchSenderTest, RetryAfterIsHonoured) {
    using Clock = std::chrono::steady_clock;
    for (const int status : {503, 429}) {
        SCOPED_TRACE(status);
        server.clear_script();
        server.clear_requests();
        server.script("POST", "/oauth/token", Reply::json(200, test::TOKEN_REPLY));
        Reply busy = Reply::json(status, "{}");
        busy.headers = {{"Retry-After", "30"}};
        server.script("POST", EVENT_PATH, busy);
        server.script("POST", EVENT_PATH, Reply::json(200, CHECKIN));
        outbox = std::make_shared<PunchOutbox>(PunchOutbox::Options{});
        ASSERT_TRUE(outbox->keep(punch("2027-01-15 08:00:00", 1)));
        std::atomic<Clock::time_point> now{Clock::time_point{}};
        test::LogCapture log;
        auto service = std::make_shared<DataService>(session, options);
        auto sender = std::make_unique<PunchSender>(
            runtime, outbox,
            [service](const KeptPunch& p, const std::function<bool()>& written) {
                return service->register_event_at(p.jpeg, "FACE", p.time, p.timezone, written);
            },
            nullptr, PunchSender::Options{50ms, 200ms, test::with_manual_steady([&] {
                                              return now.load();
                                          })});
        ASSERT_TRUE(test::eventually([&] { return log.any_contains("is not sent yet"); }, 5s));
        ASSERT_EQ(sent_events().size(), 1u);
        // Past the back-off, and woken by a call that succeeded: still waits.
        now = now.load() + 29s;
        sender->clock_moved();
        sender->server_reachable();
        EXPECT_FALSE(test::eventually([&] { return sent_events().size() > 1; }, 300ms));
        now = now.load() + 1s;
        sender->clock_moved();
        ASSERT_TRUE(test::eventually([&] { return outbox->count() == 0; }, 5s));
        EXPECT_EQ(sent_events().size(), 2u);
        sender->stop();
        ASSERT_TRUE(runtime.join_exit_threads(10s));
    }
}

// Out of reach: kept, tried again after the back-off; a server exchange that
// succeeds elsewhere sends them at once.
TEST_F(PunchSenderTest, KeptWhileTheServerIsOutOfReach) {
    ASSERT_TRUE(outbox->keep(punch("2027-01-15 08:00:00", 1)));
    server.clear_script();
    server.script("POST", "/oauth/token", Reply::dropped());
    const auto sender = start_sender();
    ASSERT_TRUE(test::eventually([&] { return server.requests().size() >= 3; }, 5s));
    EXPECT_EQ(outbox->count(), 1u);
    EXPECT_EQ(answered_count(), 0u);
    EXPECT_TRUE(sent_events().empty());

    server.clear_script();
    server.script("POST", "/oauth/token", Reply::json(200, test::TOKEN_REPLY));
    server.script("POST", EVENT_PATH, Reply::json(200, CHECKIN));
    sender->server_reachable();
    ASSERT_TRUE(test::eventually([&] { return answered_count() == 1; }, 5s));
    EXPECT_EQ(outbox->count(), 0u);
    EXPECT_EQ(sent_events().size(), 1u);
}

}  // namespace
}  // namespace kestro
