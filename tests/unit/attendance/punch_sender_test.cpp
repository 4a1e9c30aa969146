/*
 * Runs a PunchSender against a scripted test server and checks what it sends, in which order, and
 * when a punch leaves the outbox. Each test keeps its punches and scripts the server's replies
 * before it starts the sender, which then works through the outbox in the background. The
 * fixture's two callbacks join the sides: one posts a punch through a DataService, the other notes
 * the answer, and the tests wait on the number of answers noted.
 */
#include "core/attendance/punch_sender.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "core/threading/exit_threads.h"
#include "core/util/base64.h"
#include "eventually.h"
#include "server_fixture.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;
using test::Reply;

constexpr const char* EVENT_PATH = "/api/device/v5/registerevent";

constexpr const char* CHECKIN = test::CHECKIN_EVENT;
// Sent with HTTP status 200: the refusal is in the body, so it counts as an answer and not as a
// failed call.
constexpr const char* REFUSED =
    R"({"statusDescription": "", "statusCode": "NO_MATCH_FOUND", "returnValue": null})";

// The picture is just the JPEG start and end markers around `fill`, which tells one punch's
// picture from another's. captured_at is the present moment and does not follow from `time`.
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
    PunchSenderTest() : ServerFixture(2s, 2s) { register_session(); }
    // The sender's thread uses the session: it ends before the session goes.
    void TearDown() override { EXPECT_TRUE(join_exit_threads(10s)); }

    std::unique_ptr<PunchSender> start_sender() {
        auto service = std::make_shared<DataService>(session, options);
        // The first callback holds the service by shared pointer, so it lives as long as the
        // sender may call it. The second holds only `this`, so the sender's thread must end before
        // the fixture's members go, which TearDown waits for.
        return std::make_unique<PunchSender>(
            outbox,
            [service](const KeptPunch& p) {
                // The time and timezone come from the kept punch, not from the clock at sending,
                // so a late or repeated sending still reports the capture.
                return service->register_event_at(p.jpeg, "FACE", p.time, p.timezone);
            },
            [this](const KeptPunch& p, const PunchSender::Reply& reply) {
                std::lock_guard lock(mutex);
                answered.emplace_back(p.time, display_text(reply.statusCode));
            },
            PunchSender::Options{50ms, 200ms});
    }
    std::vector<Json> sent_events() { return test::bodies_to(server, EVENT_PATH); }
    std::size_t answered_count() {
        std::lock_guard lock(mutex);
        return answered.size();
    }

    std::shared_ptr<PunchOutbox> outbox =
        std::make_shared<PunchOutbox>(PunchOutbox::Options{});  // in memory
    // Guards `answered`, which the callback fills while the test reads it.
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> answered;
};

// Kept punches go oldest first with their capture's time; one whose reply is
// lost goes again, the same instant and picture; any answer, a refusal too,
// takes a punch out.
TEST_F(PunchSenderTest, OldestFirstWithTheirCaptureTimesUntilAnswered) {
    ASSERT_TRUE(outbox->keep(punch("2027-01-15 08:00:00", 1)));
    ASSERT_TRUE(outbox->keep(punch("2027-01-15 08:00:05", 2)));
    ASSERT_TRUE(outbox->keep(punch("2027-01-15 08:00:09", 3)));
    // Four replies for three punches: the first punch takes the dropped one and the SUCCESS after
    // it, the second the refusal, the third the last SUCCESS.
    server.script("POST", EVENT_PATH, Reply::dropped());
    server.script("POST", EVENT_PATH, Reply::json(200, CHECKIN));
    server.script("POST", EVENT_PATH, Reply::json(200, REFUSED));
    server.script("POST", EVENT_PATH, Reply::json(200, CHECKIN));
    const auto sender = start_sender();
    ASSERT_TRUE(test::eventually([&] { return answered_count() == 3; }, 10s));
    // Checked without waiting, so a punch must be out of the outbox by the time its answer is
    // noted.
    EXPECT_EQ(outbox->count(), 0u);

    const auto events = sent_events();
    ASSERT_EQ(events.size(), 4u);
    const std::vector<std::string> times = {"2027-01-15 08:00:00", "2027-01-15 08:00:00",
                                            "2027-01-15 08:00:05", "2027-01-15 08:00:09"};
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i]["time"], times[i]) << i;
        EXPECT_EQ(events[i]["timezone"], -18000) << i;
    }
    // The one sent again is the same face event.
    EXPECT_EQ(events[0], events[1]);
    EXPECT_EQ(events[1]["registerEventIdData"][0]["rawData"],
              base64_encode(std::vector<std::uint8_t>{0xFF, 0xD8, 1, 0xFF, 0xD9}));
    // Taken only after the last answered_count(), which locks the same non-recursive mutex.
    // Declared after `sender`, it is also released before the sender is destroyed.
    std::lock_guard lock(mutex);
    EXPECT_EQ(answered, (std::vector<std::pair<std::string, std::string>>{
                            {"2027-01-15 08:00:00", "SUCCESS"},
                            {"2027-01-15 08:00:05", "NO_MATCH_FOUND"},
                            {"2027-01-15 08:00:09", "SUCCESS"}}));
}

// Out of reach: kept, tried again after the back-off; a server exchange that
// succeeds elsewhere sends them at once.
TEST_F(PunchSenderTest, KeptWhileTheServerIsOutOfReach) {
    ASSERT_TRUE(outbox->keep(punch("2027-01-15 08:00:00", 1)));
    server.clear_script();
    // The failure comes at the token call, before the event is posted, so no event request may
    // reach the server while the punch stays kept.
    server.script("POST", "/oauth/token", Reply::dropped());
    const auto sender = start_sender();
    ASSERT_TRUE(test::eventually([&] { return server.requests().size() >= 3; }, 5s));
    EXPECT_EQ(outbox->count(), 1u);
    EXPECT_EQ(answered_count(), 0u);
    EXPECT_TRUE(sent_events().empty());

    // The dropped reply is cleared and the good ones are scripted before server_reachable(), so
    // the sending it prompts can succeed.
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
