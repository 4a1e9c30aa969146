/*
 * Runs a real heartbeat thread against a loopback server and checks when it reports the device,
 * how replies move the network and server flags, and how it ends. The heartbeat's clock and route
 * come from atomics the test thread sets, so minutes pass by assignment while the thread really
 * waits only 20 ms between passes. Each test scripts the server's replies before it starts the
 * heartbeat, then polls flags, request counts and the log. The thread calls back into the fixture,
 * so it must have finished before the fixture goes.
 */
#include "core/connectivity/heartbeat.h"

#include <gtest/gtest.h>

#include "eventually.h"
#include "log_capture.h"
#include "server_fixture.h"
#include "temp_dir.h"
#include "testing/https_server.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::HttpsServer;
using test::LogCapture;
using test::Reply;
using test::TempDir;

constexpr const char* TOKEN = R"({"access_token": "t", "expires_in": 3600})";

// A successful reply with one FACE peripheral. The setting's text goes into the JSON unescaped, so
// it must hold no quotes or backslashes. An unblocked face and an empty setting match
// registered_view(), so merging that reply changes nothing.
std::string view_reply(bool blocked, const std::string& hide_userlist) {
    return std::string(
               R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": {"device": {"deviceCode": "D1", "peripherals": [)") +
           R"({"peripheralCode": "P1", "peripheralType": "FACE", "blocked": )" +
           (blocked ? "true" : "false") +
           R"(}]}, "deviceSettings": [{"settingKey": "HIDE_USERLIST", "settingValue": ")" +
           hide_userlist + R"("}]}})";
}

// The view the session starts from. P2 is not connected, which lets a test see that it is left out
// of the report.
DeviceView registered_view() {
    test::DeviceViewSpec spec;
    spec.peripherals =
        R"([{"peripheralCode": "P1", "peripheralType": "FACE", "blocked": false, "connected": true},
            {"peripheralCode": "P2", "peripheralType": "FINGER", "blocked": false, "connected": false}])";
    spec.settings = R"([{"settingKey": "HIDE_USERLIST", "settingValue": ""}])";
    return test::make_device_view(spec);
}

class HeartbeatTest : public ::testing::Test, protected test::ServerFixture {
  protected:
    HeartbeatTest() : ServerFixture(2s, 2s, TOKEN) {
        ui = std::make_shared<ThreadDispatcher>();
        runtime = std::make_unique<Runtime>(ui);
        network = std::make_shared<ObservableBool>(true, ui);
        // Starts false, so a test that sees it true knows that a report succeeded.
        online = std::make_shared<ObservableBool>(false, ui);
        register_session(registered_view());
        service = std::make_unique<DataService>(session, options);
    }
    ~HeartbeatTest() override {
        // The heartbeat's thread reads the clock, the route and the counters through this fixture,
        // so it has to end before any member is destroyed.
        if (heartbeat) {
            heartbeat->dispose();
            EXPECT_TRUE(heartbeat->wait_finished(std::chrono::seconds(30)));
        }
        ui->stop();
        runtime.reset();
    }
    void start() {
        HeartbeatOptions o;
        o.clocks.wall = [this] {
            // The hook runs before the time is read, so whatever it does falls between the
            // heartbeat asking for the time and getting it.
            if (on_clock)
                on_clock();
            return now.load();
        };
        o.probe = [this] {
            ++passes;
            return route.load();
        };
        o.wait = 20ms;
        heartbeat = std::make_unique<Heartbeat>(
            *runtime, session, *service, network, online, [this] { ++settings_refreshes; }, o);
        heartbeat->start();
    }
    std::size_t reports() { return requests_to("/api/device/v5"); }
    // Returns once the heartbeat has made a whole pass that began after the
    // call: what it does with the clock as it stands now is done.
    void one_whole_pass() {
        // The pass under way may already have read the old clock, so one more probe is not enough.
        // With 5 seen, pass 6 began after the call, and the probe of pass 7 shows that pass 6 has
        // ended.
        const int seen = passes.load();
        ASSERT_TRUE(eventually([&] { return passes.load() >= seen + 2; }));
    }

    std::unique_ptr<DataService> service;
    std::shared_ptr<ThreadDispatcher> ui;
    std::unique_ptr<Runtime> runtime;
    std::shared_ptr<ObservableBool> network;
    std::shared_ptr<ObservableBool> online;
    std::unique_ptr<Heartbeat> heartbeat;
    // Stands still unless a test moves it, which makes the 60 s limit exact. Only the test thread
    // writes it, so a load followed by a store loses no update.
    std::atomic<std::chrono::system_clock::time_point> now{std::chrono::system_clock::now()};
    std::atomic<bool> route{true};
    std::atomic<int> settings_refreshes{0};
    std::atomic<int> passes{0};      // each pass asks the probe first
    // Not atomic: set it before start(), as the running thread reads it without a lock.
    std::function<void()> on_clock;  // runs on the heartbeat's thread
};

TEST_F(HeartbeatTest, SuccessfulReportGoesOnlineAndMergeChangesRefreshSettings) {
    server.script("POST", "/api/device/v5", Reply::json(200, view_reply(false, "")));
    // Blocking the face is the only difference from the first reply, so the one settings refresh
    // must come from merging it.
    server.script("POST", "/api/device/v5", Reply::json(200, view_reply(true, "")));
    LogCapture log;
    start();
    ASSERT_TRUE(eventually([&] { return online->get(); }));
    EXPECT_TRUE(log.contains("info Ping update"));
    EXPECT_TRUE(log.contains("info Updates from server False"));  // "" stored, "" sent
    EXPECT_EQ(settings_refreshes.load(), 0);
    // Nothing more until strictly more than 60 s have passed.
    one_whole_pass();
    EXPECT_EQ(reports(), 1u);
    // Exactly 60 s after the first report is still too early; the extra second below makes it 61
    // and lets the second one out.
    now = now.load() + 60s;
    one_whole_pass();
    EXPECT_EQ(reports(), 1u);
    now = now.load() + 1s;
    ASSERT_TRUE(eventually([&] { return reports() == 2; }));
    ASSERT_TRUE(eventually([&] { return settings_refreshes.load() == 1; }));
    EXPECT_TRUE(log.contains("info Updates from server True"));
    EXPECT_FALSE(session.get_peripheral_enabled("FACE"));
    // Only connected peripherals go out.
    const Json sent = Json::parse(server.requests().back().body);
    EXPECT_EQ(sent["peripherals"].size(), 1u);
}

// A server that answers 503 with Retry-After gets no report before that
// time, though the heartbeat's own minute has passed.
TEST_F(HeartbeatTest, RetryAfterHoldsTheNextReport) {
    Reply busy = Reply::json(503, "{}");
    busy.headers = {{"Retry-After", "120"}};
    server.script("POST", "/api/device/v5", busy);
    server.script("POST", "/api/device/v5", Reply::json(200, view_reply(false, "")));
    start();
    ASSERT_TRUE(eventually([&] { return reports() == 1; }));
    // Past the heartbeat's own minute but short of the 120 s asked for. The next step reaches 119
    // s, still silent, and the last reaches 120 s, when the report may go: this limit is
    // inclusive, unlike the 60 s one.
    now = now.load() + 61s;
    one_whole_pass();
    now = now.load() + 58s;
    one_whole_pass();
    EXPECT_EQ(reports(), 1u);
    now = now.load() + 1s;
    ASSERT_TRUE(eventually([&] { return reports() == 2; }));
    ASSERT_TRUE(eventually([&] { return online->get(); }));
}

// Each case first goes online with a good reply, so the flag seen falling was really up, and then
// gets its failing reply 61 s later.
TEST_F(HeartbeatTest, FailuresTakeTheServerFlagDown) {
    struct Case {
        const char* name;
        Reply reply;
        const char* warning;  // nullptr: none expected
    };
    const Case cases[] = {
        {"other status",
         Reply::json(
             200,
             R"({"statusDescription": "", "statusCode": "DEVICE_NOT_AVAILABLE", "returnValue": {"device": {"peripherals": []}, "deviceSettings": []}})"),
         nullptr},
        {"refused", Reply::json(401, "{}"), "warning Device not registered"},
        {"unreachable", Reply::dropped(), "warning Cannot connect to server"},
    };
    for (const auto& c : cases) {
        server.clear_script();
        // Clearing the script drops the token reply too, and without a token no report could
        // succeed.
        server.script("POST", "/oauth/token", Reply::json(200, TOKEN));
        server.script("POST", "/api/device/v5", Reply::json(200, view_reply(false, "")));
        server.script("POST", "/api/device/v5", c.reply);
        LogCapture log;
        start();
        ASSERT_TRUE(eventually([&] { return online->get(); })) << c.name;
        now = now.load() + 61s;
        ASSERT_TRUE(eventually([&] { return !online->get(); })) << c.name;
        if (c.warning != nullptr) {
            EXPECT_TRUE(eventually([&] { return log.contains(c.warning); })) << c.name;
        }
        // Only the server's flag falls: the probe still finds a route, so the network flag must
        // stay up.
        EXPECT_TRUE(network->get());
        // The next round's start() replaces the heartbeat, so this one is stopped and its thread
        // awaited first. Clearing the requests keeps them from carrying over.
        heartbeat->dispose();
        EXPECT_TRUE(heartbeat->wait_finished(std::chrono::seconds(30)));
        server.clear_requests();
    }
}

TEST_F(HeartbeatTest, UnmergeableReplyLeavesTheFlagAsItWas) {
    server.script("POST", "/api/device/v5", Reply::json(200, view_reply(false, "")));
    // The status is SUCCESS but the device is absent, so the server did answer and only the merge
    // fails. That is logged as an error and does not count as being offline.
    server.script(
        "POST", "/api/device/v5",
        Reply::json(
            200,
            R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": {"deviceSettings": []}})"));
    LogCapture log;
    start();
    ASSERT_TRUE(eventually([&] { return online->get(); }));
    now = now.load() + 61s;
    ASSERT_TRUE(eventually([&] { return log.any_contains("error Failed to update device "); }));
    EXPECT_TRUE(online->get());
}

TEST_F(HeartbeatTest, NoRouteMeansOfflineAndNoReport) {
    server.script("POST", "/api/device/v5", Reply::json(200, view_reply(false, "")));
    start();
    ASSERT_TRUE(eventually([&] { return online->get(); }));
    route = false;
    ASSERT_TRUE(eventually([&] { return !network->get() && !online->get(); }));
    // Well past the minute, so only the absent route can be holding the report back.
    now = now.load() + 120s;
    one_whole_pass();
    EXPECT_EQ(reports(), 1u);
    route = true;  // back: the first pass past 60 s reports at once
    ASSERT_TRUE(eventually([&] { return online->get(); }));
    EXPECT_EQ(reports(), 2u);
}

TEST_F(HeartbeatTest, DisposalDuringAWaitEndsAtOnce) {
    server.script("POST", "/api/device/v5", Reply::json(200, view_reply(false, "")));
    HeartbeatOptions o;
    o.clocks.wall = [this] { return now.load(); };
    o.probe = [] { return true; };
    // Far longer than the 1 s allowed below, so the test passes only if disposal wakes the waiting
    // thread instead of letting the wait run out. start() would set 20 ms, hence the options built
    // here.
    o.wait = 5s;
    heartbeat = std::make_unique<Heartbeat>(
        *runtime, session, *service, network, online, [] {}, o);
    heartbeat->start();
    ASSERT_TRUE(eventually([&] { return online->get(); }));
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    heartbeat->dispose();
    EXPECT_TRUE(heartbeat->wait_finished(std::chrono::seconds(30)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_TRUE(log.contains("info Stopping Test ping Thread"));
}

TEST_F(HeartbeatTest, DisposalDuringACallDropsItsResult) {
    // This reply would raise the server flag, block the face and change a setting, so each of the
    // three checks at the end would notice if it were applied.
    Reply slow = Reply::json(200, view_reply(true, "changed"));
    slow.delay = 400ms;
    server.script("POST", "/api/device/v5", slow);
    start();
    ASSERT_TRUE(server.wait_for_requests(2, 3s));  // token, then the device update
    heartbeat->dispose();
    // Once the thread has finished, no late result can arrive from it, so the checks for things
    // that did not happen are final.
    EXPECT_TRUE(heartbeat->wait_finished(std::chrono::seconds(30)));
    EXPECT_FALSE(online->get());
    EXPECT_TRUE(session.get_peripheral_enabled("FACE"));  // not merged
    EXPECT_EQ(settings_refreshes.load(), 0);
}

// The clock is read after the heartbeat has checked the device view and
// before it reports: clearing the session there is Re-Register at the worst
// moment.
TEST_F(HeartbeatTest, SessionClearedBetweenTheCheckAndTheReport) {
    std::atomic<int> cleared{0};
    on_clock = [this, &cleared] {
        // Only the first reading clears the session. A second reading, awaited below, shows that
        // the thread survived the pass in which the view vanished.
        if (cleared++ == 0)
            session.update_session(std::nullopt, true, std::nullopt, false);
    };
    start();
    ASSERT_TRUE(test::eventually([&] { return cleared.load() >= 2; }));
    // The hook holds a reference to the local counter, so the thread must end before this test
    // returns.
    heartbeat->dispose();
    EXPECT_TRUE(heartbeat->wait_finished(std::chrono::seconds(30)));
    EXPECT_FALSE(session.registered());
    EXPECT_FALSE(online->get());
}

}  // namespace
}  // namespace kestro
