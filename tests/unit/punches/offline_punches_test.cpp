#include "core/punches/offline_punches.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "core/api/api.h"
#include "core/attendance/face_capture.h"
#include "core/state/server_clock.h"
#include "core/threading/runtime.h"
#include "core/util/base64.h"
#include "core/util/time_util.h"
#include "eventually.h"
#include "lasting_memory_store.h"
#include "log_capture.h"
#include "manual_clocks.h"
#include "server_fixture.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Reply;

constexpr const char* EVENT_PATH = "/api/device/v5/registerevent";
constexpr const char* CHECKIN = test::CHECKIN_EVENT;

bool keyring_available() {
    return std::getenv("KESTRO_TEST_KEYRING") != nullptr;
}

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A registered kiosk whose credentials (and punch key) live in the test
// keyring, a clock that moves only when told, and a frame to capture.
class OfflinePunchesTest : public ::testing::Test, protected test::ServerFixture {
  protected:
    // Before the rest: it goes last, after the threads it joins.
    Runtime runtime;
    OfflinePunchesTest()
        : ServerFixture(2s, 2s),
          kiosk(Session::Options{dir.str() + "/kiosk",
                                 keyring_available() ? make_default_credential_store()
                                                     : std::make_shared<MemoryCredentialStore>()}),
          service(kiosk, options, test::with_wall([this] { return now(); })) {
        kiosk.update_session(test::make_device_view(), false, server.url(), true);
        frame.picture = cv::Mat(48, 64, CV_8UC3, cv::Scalar(200, 30, 30));
        frame.picture(cv::Rect(0, 0, 32, 48)).setTo(cv::Scalar(30, 30, 200));
    }
    void TearDown() override {
        offline.reset();
        EXPECT_TRUE(runtime.join_exit_threads(10s));
        // The keyring entries go with the registration.
        kiosk.update_session(std::nullopt, true, std::nullopt, false);
    }

    std::chrono::system_clock::time_point now() {
        std::lock_guard lock(mutex);
        return clock;
    }
    void advance(std::chrono::seconds by) {
        std::lock_guard lock(mutex);
        clock += by;
    }
    void open_offline(bool enabled = true, std::size_t max_count = 1000,
                      std::chrono::milliseconds first_retry = 50ms) {
        OfflinePunchOptions o;
        o.enabled = enabled;
        o.max_count = max_count;
        o.clocks = test::with_wall([this] { return now(); });
        o.retry = {first_retry, std::max<std::chrono::milliseconds>(first_retry, 200ms), {}};
        OfflinePunches::Listeners listeners;
        listeners.count_changed = [this](const PunchCounts& n) {
            std::lock_guard lock(mutex);
            counts.push_back(n.waiting);
            unconfirmed = n.unconfirmed;
            refused = n.refused;
        };
        listeners.sent = [this](const KeptPunch&, const EventReport& report) {
            std::lock_guard lock(mutex);
            sent.push_back(display_text(report.eventlog->person->systemId));
        };
        offline = std::make_unique<OfflinePunches>(runtime, kiosk, service, o, listeners);
        offline->start();
    }
    CaptureOutcome capture() { return capture_face(frame, service, kiosk, offline.get()); }
    fs::path outbox_dir() const { return fs::path(dir.str()) / "kiosk" / OUTBOX_FOLDER; }
    // The kept punches' files.
    std::vector<fs::path> outbox_files() const {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(outbox_dir(), ec)) {
            if (e.path().extension() == ".punch")
                out.push_back(e.path());
        }
        return out;
    }
    std::size_t sent_count() {
        std::lock_guard lock(mutex);
        return sent.size();
    }

    Session kiosk;
    DataService service;
    CameraFrame frame;
    std::unique_ptr<OfflinePunches> offline;
    std::mutex mutex;
    std::chrono::system_clock::time_point clock = std::chrono::system_clock::now();
    std::vector<std::size_t> counts;
    std::size_t unconfirmed = 0;  // the latest counts
    std::size_t refused = 0;
    std::vector<std::string> sent;
};

// The listener closed: three captures are kept sealed, each with its own
// capture time; once the server listens again they arrive in capture order,
// as the face event the live capture sends, and leave the outbox.
TEST_F(OfflinePunchesTest, KeptSealedWhileTheServerIsDownAndSentInOrderWhenItIsBack) {
    if (!keyring_available())
        GTEST_SKIP() << "needs the keyring the test command starts";
    test::LogCapture log;
    open_offline();
    const auto port = server.port();
    server.stop();
    std::vector<std::string> times;
    std::vector<std::uint8_t> jpeg;
    for (int i = 0; i < 3; ++i) {
        const CaptureOutcome outcome = capture();
        ASSERT_TRUE(outcome.kept_time) << i;
        EXPECT_FALSE(outcome.kept_in_memory);
        EXPECT_FALSE(outcome.message);
        times.push_back(*outcome.kept_time);
        advance(7s);
    }
    jpeg = encode_capture_jpeg(frame.picture, frame.mirrored);
    EXPECT_EQ(offline->waiting(), 3u);
    EXPECT_NE(times[0], times[1]);

    // Sealed: no picture in the clear, not even as Base64; owner-only.
    const auto files = outbox_files();
    ASSERT_EQ(files.size(), 3u);
    struct stat folder {};
    ASSERT_EQ(::stat(outbox_dir().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    const std::string base64_start = base64_encode(jpeg).substr(0, 40);
    for (const auto& file : files) {
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        const std::string bytes = file_bytes(file);
        EXPECT_EQ(bytes.find("\xFF\xD8\xFF"), std::string::npos);
        EXPECT_EQ(bytes.find(base64_start), std::string::npos);
        EXPECT_EQ(bytes.find(times[0].substr(0, 10)), std::string::npos);
    }

    test::HttpsServer back(pki, port);
    back.script("POST", "/oauth/token", Reply::json(200, test::TOKEN_REPLY));
    for (int i = 0; i < 3; ++i)
        back.script("POST", EVENT_PATH, Reply::json(200, CHECKIN));
    back.script(
        "GET", "/api/device/v5/person/S1/thumbnail",
        Reply::json(200,
                    R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": ""})"));
    // Nobody at the door, no heartbeat: they go on their own.
    ASSERT_TRUE(test::eventually([&] { return sent_count() == 3; }, 10s));
    const auto events = test::bodies_to(back, EVENT_PATH);
    ASSERT_EQ(events.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i]["time"], times[i]) << i;
        EXPECT_EQ(events[i]["timezone"], standard_utc_offset_seconds());
        // The rest is the live capture's body, byte for byte.
        EXPECT_EQ(back.requests()[0].path, "/oauth/token");
    }
    const auto event_request = [&] {
        for (const auto& r : back.requests()) {
            if (r.path == EVENT_PATH)
                return r.body;
        }
        return std::string();
    }();
    EXPECT_EQ(event_request, DataService::face_event_body(
                                 times[0], standard_utc_offset_seconds(), base64_encode(jpeg),
                                 events[0]["registerEventIdData"][0]["peripheral"]));
    EXPECT_TRUE(outbox_files().empty());
    EXPECT_TRUE(test::eventually([&] { return offline->waiting() == 0; }, 5s));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(sent, (std::vector<std::string>{"S1", "S1", "S1"}));
        EXPECT_EQ(counts.back(), 0u);
    }
    // Nothing of the picture or the key in any line, debug included.
    const auto key = kiosk.credential_store().lookup_punch_key(kiosk.device_code());
    ASSERT_TRUE(key);
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find(base64_start), std::string::npos) << line;
        EXPECT_EQ(line.find(*key), std::string::npos) << line;
    }
    EXPECT_TRUE(log.any_contains("The kept punch of " + times[2] + " is recorded: S1 CHECKIN"));
}

// What happens to a capture that does not get through, by how it failed and
// whether punches are on.
TEST_F(OfflinePunchesTest, OnlyAPunchThatNeverLeftIsKept) {
    if (!keyring_available())
        GTEST_SKIP() << "needs the keyring the test command starts";
    struct Case {
        const char* name;
        bool installation_setting;
        const char* device_setting;        // OFFLINE_PUNCHES, or none
        std::optional<Reply> event_reply;  // none: the listener is closed
        bool kept;
        std::optional<std::string> message = CANNOT_CONNECT_MESSAGE;
        bool unconfirmed = false;  // set aside for the operator
        std::optional<Reply> token_reply = Reply::json(200, test::TOKEN_REPLY);
    };
    const std::vector<Case> cases = {
        {"server down, punches off", false, nullptr, std::nullopt, false},
        {"server down, the device setting turns them on", false, "true", std::nullopt, true,
         std::nullopt},
        {"server down, another device setting value", false, "yes", std::nullopt, false},
        // Only the token request went out: the face event never did.
        {"token request dropped", true, nullptr, Reply::json(200, CHECKIN), true, std::nullopt,
         false, Reply::dropped()},
        {"token request failed on the server", true, nullptr, Reply::json(200, CHECKIN), true,
         std::nullopt, false, Reply::json(500, "{}")},
        // Not handled: the server said so.
        {"unavailable", true, nullptr, Reply::json(503, "{}"), true, std::nullopt},
        {"too many requests", true, nullptr, Reply::json(429, "{}"), true, std::nullopt},
        {"unavailable, punches off", false, nullptr, Reply::json(503, "{}"), false,
         SERVER_BUSY_MESSAGE},
        // Sent, then no usable answer: the server may have it. Set aside,
        // whether punches are kept or not.
        {"read time-out after sending", true, nullptr, Reply::silent(), false,
         UNCONFIRMED_KEPT_MESSAGE, true},
        {"connection dropped after sending", true, nullptr, Reply::dropped(), false,
         UNCONFIRMED_KEPT_MESSAGE, true},
        {"a proxy's page", true, nullptr, Reply::proxy_page(502), false, UNCONFIRMED_KEPT_MESSAGE,
         true},
        {"server error, punches off", false, nullptr, Reply::json(500, "{}"), false,
         UNCONFIRMED_KEPT_MESSAGE, true},
        {"a refusal", true, nullptr,
         Reply::json(
             200,
             R"({"statusDescription": "", "statusCode": "NO_MATCH_FOUND", "returnValue": null})"),
         false, "User not found!"},
        // Recorded: the photo call failing after it changes nothing.
        {"recorded, then the server went away", true, nullptr, Reply::json(200, CHECKIN), false,
         std::nullopt},
    };
    const auto port = server.port();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string settings = "[]";
        if (c.device_setting != nullptr) {
            settings = std::string(R"([{"settingKey": "OFFLINE_PUNCHES", "settingValue": ")") +
                       c.device_setting + "\"}]";
        }
        test::DeviceViewSpec spec;
        spec.settings = settings;
        kiosk.update_session(test::make_device_view(spec), false, server.url(), true);
        open_offline(c.installation_setting);
        std::unique_ptr<test::HttpsServer> up;
        if (c.event_reply) {
            up = std::make_unique<test::HttpsServer>(pki, port);
            up->script("POST", "/oauth/token", *c.token_reply);
            up->script("POST", EVENT_PATH, *c.event_reply);
            up->script("GET", "/api/device/v5/person/S1/thumbnail", Reply::dropped());
        } else {
            server.stop();
        }
        service.reset();
        test::LogCapture log;
        const CaptureOutcome outcome = capture();
        EXPECT_EQ(outcome.kept_time.has_value(), c.kept);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.report.has_value(), std::string(c.name).starts_with("recorded"));
        EXPECT_EQ(log.any_contains("may have been recorded"), c.unconfirmed);
        EXPECT_EQ(offline->waiting(), c.kept ? 1u : 0u);
        EXPECT_EQ(offline->counts().unconfirmed, c.unconfirmed ? 1u : 0u);
        EXPECT_EQ(outbox_files().size(), c.kept || c.unconfirmed ? 1u : 0u);
        offline->discard();
        EXPECT_TRUE(outbox_files().empty());
        offline.reset();
    }
}

// Without a store that outlasts the run the punches live in memory, with
// one warning; a full outbox refuses the next one with today's message.
TEST_F(OfflinePunchesTest, WithoutTheSecretServiceInMemoryAndBounded) {
    // What the kiosk uses when no session bus is there.
    Session memory_kiosk(Session::Options{dir.str() + "/memory",
                                          std::make_shared<FallbackCredentialStore>(nullptr)});
    memory_kiosk.update_session(test::make_device_view(), false, server.url(), true);
    DataService memory_service(memory_kiosk, options);
    test::LogCapture log;
    OfflinePunchOptions o;
    o.enabled = true;
    o.max_count = 2;
    o.retry = {50ms, 200ms, {}};
    offline = std::make_unique<OfflinePunches>(runtime, memory_kiosk, memory_service, o);
    offline->start();
    server.stop();
    for (int i = 0; i < 3; ++i) {
        const auto outcome = capture_face(frame, memory_service, memory_kiosk, offline.get());
        EXPECT_EQ(outcome.kept_time.has_value(), i < 2) << i;
        EXPECT_EQ(outcome.kept_in_memory, i < 2) << i;  // and its card says so
        EXPECT_EQ(outcome.message.has_value(), i == 2) << i;
    }
    EXPECT_EQ(offline->waiting(), 2u);
    EXPECT_FALSE(fs::exists(fs::path(dir.str()) / "memory" / OUTBOX_FOLDER));
    int warnings = 0;
    for (const auto& line : log.lines())
        warnings += line.find("punches not yet sent are kept in memory for this run only") !=
                    std::string::npos;
    EXPECT_EQ(warnings, 1);
    offline.reset();
    EXPECT_TRUE(runtime.join_exit_threads(10s));
}

// A kiosk that stopped with punches waiting sends them when it starts again,
// whether punches are still on or not.
TEST_F(OfflinePunchesTest, PunchesLeftByAnEarlierRunGoAtStart) {
    if (!keyring_available())
        GTEST_SKIP() << "needs the keyring the test command starts";
    const auto port = server.port();
    server.stop();
    open_offline();
    ASSERT_TRUE(capture().kept_time);
    offline.reset();
    ASSERT_TRUE(runtime.join_exit_threads(10s));
    ASSERT_EQ(outbox_files().size(), 1u);

    test::HttpsServer back(pki, port);
    back.script("POST", "/oauth/token", Reply::json(200, test::TOKEN_REPLY));
    back.script("POST", EVENT_PATH, Reply::json(200, CHECKIN));
    open_offline(/*enabled=*/false);
    ASSERT_TRUE(back.wait_for_requests(2, 10s));
    EXPECT_TRUE(test::eventually([&] { return outbox_files().empty(); }, 5s));
    EXPECT_EQ(test::bodies_to(back, EVENT_PATH).size(), 1u);
}

// The folder restored from a copy taken before its punch went: the punch is
// set aside at the start, not sent again, and the counts say so at once.
TEST_F(OfflinePunchesTest, ARestoredPunchIsSetAsideAndCountedAtStart) {
    if (!keyring_available())
        GTEST_SKIP() << "needs the keyring the test command starts";
    const auto port = server.port();
    server.stop();
    open_offline();
    ASSERT_TRUE(capture().kept_time);
    offline.reset();
    ASSERT_TRUE(runtime.join_exit_threads(10s));
    const fs::path copy = fs::path(dir.str()) / "outbox-copy";
    fs::copy(outbox_dir(), copy, fs::copy_options::recursive);

    test::HttpsServer back(pki, port);
    back.script("POST", "/oauth/token", Reply::json(200, test::TOKEN_REPLY));
    back.script("POST", EVENT_PATH, Reply::json(200, CHECKIN));
    open_offline();
    ASSERT_TRUE(test::eventually([&] { return outbox_files().empty(); }, 10s));
    offline.reset();
    ASSERT_TRUE(runtime.join_exit_threads(10s));

    fs::remove_all(outbox_dir());
    fs::copy(copy, outbox_dir(), fs::copy_options::recursive);
    open_offline();
    EXPECT_TRUE(test::eventually(
        [&] {
            std::lock_guard lock(mutex);
            return unconfirmed == 1 && counts.back() == 0;
        },
        5s));
    EXPECT_EQ(offline->counts().unconfirmed, 1u);
    EXPECT_EQ(test::bodies_to(back, EVENT_PATH).size(), 1u);
}

// Any device call the server answers wakes the sender at once, long before
// its back-off; a token the server hands out does not, or a server refusing
// every token it issues would be asked again and again without a pause.
TEST_F(OfflinePunchesTest, OnlyAnsweredDeviceCallsWakeTheSender) {
    const auto port = server.port();
    server.stop();
    open_offline(true, 1000, 1h);
    ASSERT_TRUE(capture().kept_time);
    test::HttpsServer back(pki, port);
    back.script("POST", "/oauth/token", Reply::json(200, test::TOKEN_REPLY));
    back.script("POST", EVENT_PATH, Reply::json(401, "{}"));
    const Reply device_view = Reply::json(
        200, R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": )"
             R"({"device": {"deviceCode": "D1", "peripherals": []}, "deviceSettings": []}})");
    back.script("POST", "/api/device/v5", device_view);
    const auto events = [&] {
        std::size_t n = 0;
        for (const auto& r : back.requests())
            n += r.path == EVENT_PATH;
        return n;
    };
    // The heartbeat gets through: the punch goes, is refused with the held
    // token and with a new one, and waits for its back-off.
    service.update_device(*kiosk.device_view()->device);
    ASSERT_TRUE(test::eventually([&] { return events() >= 2; }, 5s));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(events(), 2u);
    EXPECT_EQ(offline->waiting(), 1u);

    back.clear_script();
    back.script("POST", "/oauth/token", Reply::json(200, test::TOKEN_REPLY));
    back.script("POST", EVENT_PATH, Reply::json(200, CHECKIN));
    back.script("POST", "/api/device/v5", device_view);
    service.update_device(*kiosk.device_view()->device);
    EXPECT_TRUE(test::eventually([&] { return sent_count() == 1; }, 5s));
    EXPECT_LE(events(), 4u);  // the held token may be refused once more
}

// The key is gone from the store (a keyring reset): none of the kept punches
// would open. They are set aside unopened, not deleted, and new punches are
// kept under a new key.
TEST_F(OfflinePunchesTest, PunchesOfAKeyThatIsGoneAreSetAside) {
    if (!keyring_available())
        GTEST_SKIP() << "needs the keyring the test command starts";
    server.stop();
    open_offline();
    ASSERT_TRUE(capture().kept_time);
    ASSERT_TRUE(capture().kept_time);
    offline.reset();
    ASSERT_TRUE(runtime.join_exit_threads(10s));
    ASSERT_EQ(outbox_files().size(), 2u);

    kiosk.credential_store().remove(kiosk.device_code());
    test::LogCapture log;
    open_offline();
    ASSERT_TRUE(capture().kept_time);
    const fs::path aside = fs::path(dir.str()) / "kiosk" / UNOPENED_FOLDER;
    EXPECT_TRUE(
        log.any_contains("warning The key of the kept punches is gone: 2 kept punches "
                         "moved unsent to " +
                         aside.string()));
    std::size_t moved = 0;
    for (const auto& e : fs::directory_iterator(aside))
        moved += e.path().extension() == ".punch";
    EXPECT_EQ(moved, 2u);
    EXPECT_EQ(outbox_files().size(), 1u);
    EXPECT_FALSE(log.any_contains("does not open"));
}

// A kiosk whose wall clock is an hour ahead of the server's, with its own
// boot clock: the server's replies carry the true time in their Date header.
class ClockRulesTest : public OfflinePunchesTest {
  protected:
    ClockRulesTest()
        : server_clock(std::make_shared<ServerClock>(ServerClock::Options{
              .clocks = test::with_wall([this] { return now(); }, [this] { return boot_now(); }),
              .boot_id = "boot-A",
              .synchronised = [this] { return synchronised.load(); }})),
          clocked(kiosk, with_clock(options, server_clock),
                  test::with_wall([this] { return now(); })) {
        clock = std::chrono::system_clock::now() + 1h;
    }
    static http::CallOptions with_clock(http::CallOptions o, std::shared_ptr<ServerClock> c) {
        o.server_clock = std::move(c);
        return o;
    }
    std::chrono::milliseconds boot_now() {
        std::lock_guard lock(mutex);
        return boot;
    }
    void open_clocked() {
        OfflinePunchOptions o;
        o.enabled = true;
        o.clocks = test::with_wall([this] { return now(); });
        o.retry = {50ms, 200ms, {}};
        offline = std::make_unique<OfflinePunches>(runtime, kiosk, clocked, o);
        offline->start();
    }
    CaptureOutcome capture_clocked() { return capture_face(frame, clocked, kiosk, offline.get()); }
    // How far a sent or kept local time lies from the true time now.
    static std::chrono::seconds off_true_time(const std::string& local) {
        const auto parsed = parse_server_time(local);
        EXPECT_TRUE(parsed) << local;
        if (!parsed)
            return std::chrono::hours(99);
        std::tm tm{};
        tm.tm_year = parsed->year - 1900;
        tm.tm_mon = parsed->month - 1;
        tm.tm_mday = parsed->day;
        tm.tm_hour = parsed->hour;
        tm.tm_min = parsed->minute;
        tm.tm_sec = parsed->second;
        tm.tm_isdst = -1;
        const auto at = std::chrono::system_clock::from_time_t(std::mktime(&tm));
        return std::chrono::abs(std::chrono::duration_cast<std::chrono::seconds>(
            at - std::chrono::system_clock::now()));
    }
    void serve_checkins(test::HttpsServer& to, int count) {
        to.script("POST", "/oauth/token", Reply::json(200, test::TOKEN_REPLY));
        for (int i = 0; i < count; ++i)
            to.script("POST", EVENT_PATH, Reply::json(200, CHECKIN));
        to.script("GET", "/api/device/v5/person/S1/thumbnail", Reply::dropped());
    }

    std::chrono::milliseconds boot{7'200'000};
    std::atomic<bool> synchronised{false};
    std::shared_ptr<ServerClock> server_clock;
    DataService clocked;
};

// With no reading yet, the wall clock goes out as it always did and a kept
// punch says its time is unverified; once the server has answered, live and
// kept punches carry the true time, and so does the punch kept before the
// reading, whose boot clock places it.
TEST_F(ClockRulesTest, AnHourAheadPunchesCarryTheServersTime) {
    test::LogCapture log;
    open_clocked();
    const auto port = server.port();
    server.stop();
    const CaptureOutcome before = capture_clocked();
    ASSERT_TRUE(before.kept_time);
    EXPECT_EQ(*before.kept_time, local_time_text(now()));
    EXPECT_TRUE(log.any_contains("The punch of " + *before.kept_time + ": time unverified"));
    {
        std::lock_guard lock(mutex);
        boot += 30s;
        clock += 30s;
    }

    test::HttpsServer back(pki, port);
    serve_checkins(back, 3);
    ASSERT_TRUE(
        test::eventually([&] { return test::bodies_to(back, EVENT_PATH).size() == 1; }, 10s));
    // The token request's reply brought the reading: the kept punch's capture
    // is placed by the boot clock, 30 s before now on the server's clock.
    const auto drained = test::bodies_to(back, EVENT_PATH)[0]["time"].get<std::string>();
    EXPECT_LE(off_true_time(drained), 32s) << drained;
    EXPECT_GE(off_true_time(drained), 28s) << drained;
    EXPECT_TRUE(log.any_contains("is sent as " + drained + ", by the server's clock"));
    ASSERT_TRUE(server_clock->latest());
    EXPECT_NEAR(server_clock->latest()->offset.count(), -3'630'000, 2000);
    EXPECT_TRUE(log.any_contains("The kiosk's clock is +36"));

    // Live, then kept while the server is away: both true within 2 s.
    const CaptureOutcome live = capture_clocked();
    ASSERT_TRUE(live.report);
    const auto live_time = test::bodies_to(back, EVENT_PATH).back()["time"].get<std::string>();
    EXPECT_LE(off_true_time(live_time), 2s) << live_time;
    back.stop();
    clocked.reset();
    const auto unverified_lines = [&] {
        const auto lines = log.lines();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("time unverified") != std::string::npos;
        });
    };
    const auto unverified = unverified_lines();
    const CaptureOutcome kept = capture_clocked();
    ASSERT_TRUE(kept.kept_time);
    EXPECT_LE(off_true_time(*kept.kept_time), 2s) << *kept.kept_time;
    // A reading in this boot: nothing unverified.
    EXPECT_EQ(unverified_lines(), unverified);
    test::HttpsServer again(pki, port);
    serve_checkins(again, 1);
    ASSERT_TRUE(
        test::eventually([&] { return test::bodies_to(again, EVENT_PATH).size() == 1; }, 10s));
    EXPECT_EQ(test::bodies_to(again, EVENT_PATH)[0]["time"], *kept.kept_time);
}

// A clock that is right, or synchronised, changes nothing: the wall clock
// goes out and nothing is called unverified.
TEST_F(ClockRulesTest, ARightClockSendsTheWallClock) {
    test::LogCapture log;
    {
        std::lock_guard lock(mutex);
        clock = std::chrono::system_clock::now() + 3s;
    }
    synchronised = true;
    open_clocked();
    serve_checkins(server, 1);
    ASSERT_TRUE(capture_clocked().report);
    const auto sent = test::bodies_to(server, EVENT_PATH)[0]["time"].get<std::string>();
    EXPECT_EQ(sent, local_time_text(now()));
    EXPECT_FALSE(log.any_contains("time unverified"));
    EXPECT_FALSE(log.any_contains("by the server's clock"));
}

}  // namespace
}  // namespace kestro

namespace kestro {
namespace {

// --- The punch lifecycle under faults, checked from a model.
//
// A seeded driver captures punches and restarts, crashes, steps the clock of
// and restores the folder of a kiosk (session, data service, kept punches)
// while the loopback server answers each face event with a fault drawn from
// the seed. Afterwards, with the server healthy again and every punch that
// can go sent, the server's own record must show: every captured punch
// recorded at most once; a recorded one ("done") recorded, a failed one
// ("Cannot connect", "busy", a refusal) not recorded; a kept one ("Saved")
// recorded, answered with a refusal, or set aside as unconfirmed, never
// silently gone; one that may have been recorded set aside; kept punches
// recorded in capture order. KESTRO_PUNCH_SIM_SEEDS sets how many seeds run
// (40, about a second each; scripts/punch-simulation runs thousands),
// KESTRO_PUNCH_SIM_SEED replays one.

enum class Fault {
    record,
    refuse_envelope,        // answered NO_MATCH_FOUND: nothing recorded
    refuse_for_good,        // 400
    unavailable,            // 503
    too_many,               // 429, Retry-After: 1
    error_after_recording,  // 500
    proxy_page,             // 502 from a proxy: nothing recorded
    drop_before,            // the connection closed, nothing done
    drop_after_recording,
    hold_after_recording,  // no answer within the read time-out
};

// The attendance server as the model sees it: which punch each face event
// carries (by its JPEG), what it recorded, in which order.
struct SimServer {
    std::mutex mutex;
    std::mt19937 rng;
    std::map<std::string, int> ids;  // Base64 JPEG -> capture number
    std::map<int, int> recorded;
    std::vector<int> record_order;
    std::set<int> refused;  // answered with a refusal
    bool healthy = false;
    bool hold_next = false;
    int held = 0;

    void reset(unsigned seed) {
        rng.seed(seed);
        ids.clear();
        recorded.clear();
        record_order.clear();
        refused.clear();
        healthy = false;
        hold_next = false;
        held = 0;
    }

    Fault draw_event_fault() {
        if (hold_next) {
            hold_next = false;
            return Fault::hold_after_recording;
        }
        if (healthy)
            return Fault::record;
        const int r = std::uniform_int_distribution<int>(0, 99)(rng);
        if (r < 40)
            return Fault::record;
        if (r < 46)
            return Fault::refuse_envelope;
        if (r < 50)
            return Fault::refuse_for_good;
        if (r < 60)
            return Fault::unavailable;
        if (r < 63)
            return Fault::too_many;
        if (r < 70)
            return Fault::error_after_recording;
        if (r < 77)
            return Fault::proxy_page;
        if (r < 84)
            return Fault::drop_before;
        if (r < 92)
            return Fault::drop_after_recording;
        if (r < 94)
            return Fault::hold_after_recording;
        return Fault::record;
    }

    Reply answer(const test::RecordedRequest& request) {
        std::lock_guard lock(mutex);
        if (request.path == "/oauth/token") {
            const int r = healthy ? 0 : std::uniform_int_distribution<int>(0, 99)(rng);
            if (r < 85)
                return Reply::json(200, test::TOKEN_REPLY);
            return r < 90   ? Reply::json(503, "{}")
                   : r < 95 ? Reply::json(500, "{}")
                            : Reply::dropped();
        }
        if (request.path != EVENT_PATH)
            return Reply::json(404, "{}");
        const Json body = Json::parse(request.body);
        const auto it = ids.find(body["registerEventIdData"][0]["rawData"].get<std::string>());
        const int id = it == ids.end() ? -1 : it->second;
        const auto record = [&] {
            ++recorded[id];
            record_order.push_back(id);
        };
        switch (draw_event_fault()) {
            case Fault::record:
                record();
                return Reply::json(200, CHECKIN);
            case Fault::refuse_envelope:
                refused.insert(id);
                return Reply::json(
                    200,
                    R"({"statusDescription": "", "statusCode": "NO_MATCH_FOUND", "returnValue": null})");
            case Fault::refuse_for_good:
                refused.insert(id);
                return Reply::json(400, "{}");
            case Fault::unavailable:
                return Reply::json(503, "{}");
            case Fault::too_many: {
                Reply r = Reply::json(429, "{}");
                r.headers = {{"Retry-After", "1"}};
                return r;
            }
            case Fault::error_after_recording:
                record();
                return Reply::json(500, "{}");
            case Fault::proxy_page:
                return Reply::proxy_page(502);
            case Fault::drop_before:
                return Reply::dropped();
            case Fault::drop_after_recording:
                record();
                return Reply::dropped();
            case Fault::hold_after_recording:
                record();
                ++held;
                return Reply::silent();
        }
        return Reply::dropped();
    }
};

// What the person at the door was told.
enum class Told { done, failed, refused, saved, may_have_been_recorded };

class PunchLifecycleSimulation : public ::testing::Test, protected test::ServerFixture {
  protected:
    // Before the rest: it goes last, after the threads it joins.
    Runtime runtime;
    PunchLifecycleSimulation() : ServerFixture(1s, 1s) {
        server.set_handler([this](const test::RecordedRequest& r) { return model.answer(r); });
    }

    // Runs one seed; returns what broke, or an empty text.
    std::string run(unsigned seed);

    SimServer model;
};

std::string PunchLifecycleSimulation::run(unsigned seed) {
    {
        std::lock_guard lock(model.mutex);
        model.reset(seed);
    }
    std::mt19937 rng(seed ^ 0x9e3779b9U);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const fs::path root = dir.path() / ("seed-" + std::to_string(seed));
    const fs::path folder = root / "kiosk" / OUTBOX_FOLDER;
    const fs::path backup = root / "backup";
    auto store = std::make_shared<test::LastingMemoryStore>();
    Session kiosk(Session::Options{(root / "kiosk").string(), store});
    kiosk.update_session(test::make_device_view(), false, server.url(), true);
    std::atomic<long long> shift{0};  // the wall clock's step, seconds
    const auto wall = [&] {
        return std::chrono::system_clock::now() + std::chrono::seconds(shift.load());
    };
    http::CallOptions call = options;
    call.server_clock = std::make_shared<ServerClock>();
    DataService service(kiosk, call, test::with_wall(wall));
    std::unique_ptr<OfflinePunches> offline;
    const auto start = [&] {
        OfflinePunchOptions o;
        o.enabled = true;
        o.max_age = 24h;
        o.clocks = test::with_wall(wall);
        // Long enough for punches to wait between the driver's steps.
        o.retry = {300ms, 600ms, {}};
        offline = std::make_unique<OfflinePunches>(runtime, kiosk, service, o);
        offline->start();
    };
    const auto stop = [&] {
        offline.reset();
        // What a stopping kiosk waits for: the exchange under way.
        return runtime.join_exit_threads(5s);
    };
    std::map<int, Told> told;
    std::vector<int> kept_order;
    start();
    for (int step = 0; step < 25; ++step) {
        const int r = pick(100);
        if (r < 40) {
            const int id = static_cast<int>(told.size());
            CameraFrame frame;
            frame.picture = cv::Mat(24, 32, CV_8UC3);
            cv::randu(frame.picture, cv::Scalar::all(0), cv::Scalar::all(255));
            {
                std::lock_guard lock(model.mutex);
                model.ids[base64_encode(encode_capture_jpeg(frame.picture, false))] = id;
            }
            const CaptureOutcome outcome = capture_face(frame, service, kiosk, offline.get());
            if (outcome.result == AttemptResult::recorded) {
                told[id] = Told::done;
            } else if (outcome.kept_time) {
                told[id] = Told::saved;
                kept_order.push_back(id);
            } else if (outcome.result == AttemptResult::may_have_been_recorded) {
                told[id] = Told::may_have_been_recorded;
            } else if (outcome.result == AttemptResult::refused ||
                       outcome.result == AttemptResult::not_recognised) {
                told[id] = Told::refused;
            } else {
                told[id] = Told::failed;
            }
        } else if (r < 54) {
            offline->server_reachable();
            std::this_thread::sleep_for(30ms);
        } else if (r < 62) {
            if (!stop())
                return "an orderly stop did not end its exchange";
            start();
        } else if (r < 68 && offline->waiting() > 0) {
            // Killed while the server holds a face event it recorded: the
            // folder as it was on disk then.
            {
                std::lock_guard lock(model.mutex);
                model.hold_next = true;
            }
            offline->server_reachable();
            const bool held = test::eventually(
                [&] {
                    std::lock_guard lock(model.mutex);
                    return model.held > 0 && !model.hold_next;
                },
                3s);
            std::error_code ec;
            fs::remove_all(root / "crash", ec);
            if (held)
                fs::copy(folder, root / "crash", fs::copy_options::recursive, ec);
            if (!stop())
                return "a stop did not end its exchange";
            if (held && !ec) {
                fs::remove_all(folder);
                fs::rename(root / "crash", folder);
            }
            {
                std::lock_guard lock(model.mutex);
                model.held = 0;
            }
            start();
        } else if (r < 74) {
            // NTP, or an operator, steps the wall clock.
            shift += (pick(2) == 0 ? -1 : 1) * (60 + pick(7200));
        } else if (r < 84) {
            std::error_code ec;
            fs::remove_all(backup, ec);
            fs::copy(folder, backup, fs::copy_options::recursive, ec);
        } else if (r < 94 && fs::exists(backup)) {
            // A backup restored over the folder: its files come back, the
            // later ones stay.
            if (!stop())
                return "a stop did not end its exchange";
            fs::copy(backup, folder,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
            start();
        } else {
            service.reset();  // the token is asked for anew
        }
    }
    // The server healthy again: every punch that can go, goes.
    {
        std::lock_guard lock(model.mutex);
        model.healthy = true;
    }
    if (!stop())
        return "a stop did not end its exchange";
    start();
    offline->server_reachable();
    // On disk, not by the count: the count is read once the outbox has
    // opened, which the sender's thread does.
    const auto waiting_on_disk = [&] {
        std::size_t waiting = 0;
        for (const auto& entry : PunchOutbox::list(folder, std::nullopt))
            waiting += entry.state != KeptPunchEntry::State::unconfirmed;
        return waiting;
    };
    if (!test::eventually([&] { return waiting_on_disk() == 0; }, 20s))
        return "kept punches never went: " + std::to_string(waiting_on_disk()) + " wait";
    if (!stop())
        return "a stop did not end its exchange";
    // The punches set aside, each opened: which captures they are.
    std::set<int> aside;
    PunchOutbox::resend_unconfirmed(folder);
    {
        PunchOutbox::Options o;
        o.folder = folder;
        o.key = stored_punch_key(kiosk);
        o.max_age = 24h * 365;
        PunchOutbox outbox(std::move(o));
        while (const auto punch = outbox.oldest()) {
            std::lock_guard lock(model.mutex);
            aside.insert(model.ids.at(base64_encode(punch->jpeg)));
            outbox.remove(punch->id);
        }
    }
    std::lock_guard lock(model.mutex);
    std::ostringstream broken;
    for (const auto& [id, what] : told) {
        const int times = model.recorded[id];
        const bool gone_to_the_server = times == 1 || model.refused.count(id) != 0;
        if (times > 1)
            broken << "punch " << id << " recorded " << times << " times; ";
        if (what == Told::done && times != 1)
            broken << "punch " << id << " said done, recorded " << times << " times; ";
        if ((what == Told::failed || what == Told::refused) && times != 0)
            broken << "punch " << id << " said failed, but recorded; ";
        if (what == Told::saved && !gone_to_the_server && aside.count(id) == 0)
            broken << "punch " << id << " said saved, silently gone; ";
        if (what == Told::may_have_been_recorded && aside.count(id) == 0)
            broken << "punch " << id << " may have been recorded, not set aside; ";
    }
    // Kept punches reach the record in the order they were taken.
    int last = -1;
    std::set<int> seen;
    const std::set<int> kept(kept_order.begin(), kept_order.end());
    for (const int id : model.record_order) {
        if (kept.count(id) == 0 || !seen.insert(id).second)
            continue;
        if (id < last)
            broken << "kept punch " << id << " recorded after " << last << "; ";
        last = id;
    }
    return broken.str();
}

TEST_F(PunchLifecycleSimulation, NeverLostNeverTwice) {
    std::vector<unsigned> seeds;
    if (const char* one = std::getenv("KESTRO_PUNCH_SIM_SEED")) {
        seeds.push_back(static_cast<unsigned>(std::stoul(one)));
    } else {
        const char* count = std::getenv("KESTRO_PUNCH_SIM_SEEDS");
        const unsigned n = count != nullptr ? static_cast<unsigned>(std::stoul(count)) : 40;
        const unsigned first = static_cast<unsigned>(std::time(nullptr) % 100000) * 1000;
        for (unsigned i = 0; i < n; ++i)
            seeds.push_back(first + i);
    }
    for (const unsigned seed : seeds) {
        const std::string broken = run(seed);
        ASSERT_TRUE(broken.empty()) << "seed " << seed << ": " << broken
                                    << "\n(replay: KESTRO_PUNCH_SIM_SEED=" << seed << ")";
    }
}

}  // namespace
}  // namespace kestro
