#include "core/kiosk/kiosk_controller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

#include "core/punches/punch_outbox.h"
#include "core/threading/dispatcher.h"
#include "core/threading/runtime.h"
#include "eventually.h"
#include "lasting_memory_store.h"
#include "log_capture.h"
#include "server_fixture.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::eventually;
using test::Reply;

constexpr const char* UNREGISTER_PATH = "/api/device/v5/unregister";
constexpr const char* UNREGISTERED =
    R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": null})";

std::string device_reply(const std::string& settings) {
    return R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": {"device": {"deviceCode": "D1", "peripherals": [)"
           R"({"peripheralCode": "P1", "peripheralType": "FACE", "blocked": false}]}, "deviceSettings": )" +
           settings + "}}";
}

TEST(KioskRules, ResultCardTimeout) {
    struct Case {
        std::optional<std::string> setting;
        int ms;
    };
    for (const auto& c :
         {Case{"3", 3000}, Case{" +3 ", 3000}, Case{"0", 5000}, Case{std::nullopt, 5000},
          Case{"", 5000}, Case{"2.5", 5000}, Case{"abc", 5000}, Case{"-2", 0},
          // Hostile values: removed at once when negative, at most a day.
          Case{"-9223372036854775808", 0}, Case{"9223372036854775807", 86400000},
          Case{"86401", 86400000}, Case{"99999999999999999999", 5000}, Case{"-5", 0}}) {
        EXPECT_EQ(result_card_timeout(c.setting).count(), c.ms) << c.setting.value_or("<absent>");
    }
}

// The kiosk as the program builds it (owning its session, credentials in
// memory), against the loopback server, with a UI thread of its own. The
// controller belongs to that thread, as in the program: the tests call it
// there, through on_ui().
class KioskTest : public ::testing::Test, protected test::ServerFixture {
  protected:
    KioskTest() : ServerFixture(2s, 2s) {
        ui = std::make_shared<ThreadDispatcher>();
        runtime = std::make_unique<Runtime>(ui);
        enrol_file = (dir.path() / "enrol").string();
    }
    ~KioskTest() override {
        // The program's exit: on the UI thread, which it serves while it waits.
        on_ui([&] { kiosk.reset(); });
        ui->stop();
        runtime.reset();
    }
    // Runs `fn` on the kiosk's UI thread and returns what it returned.
    template <typename Fn>
    auto on_ui(Fn fn) -> std::invoke_result_t<Fn&> {
        using Result = std::invoke_result_t<Fn&>;
        if constexpr (std::is_void_v<Result>) {
            EXPECT_TRUE(ui->invoke_and_wait(fn));
        } else {
            std::optional<Result> result;
            EXPECT_TRUE(ui->invoke_and_wait([&] { result.emplace(fn()); }));
            return std::move(*result);
        }
    }
    // A kiosk over the fixture's folder, registered or not.
    void make_kiosk(bool registered, bool offline = false, std::string metrics_file = {}) {
        auto own = std::make_unique<Session>(
            Session::Options{dir.str() + "/kiosk", std::make_shared<test::LastingMemoryStore>()});
        if (registered)
            own->update_session(test::make_device_view(), false, server.url(), true);
        KioskOptions o;
        o.session = std::move(own);
        o.api = options;
        o.heartbeat.probe = [] { return true; };
        o.heartbeat.wait = 20ms;
        o.offline.enabled = offline;
        // A refused punch waits, and is not tried again in a test's time.
        o.offline.retry = {1h, 1h, {}};
        o.enrol_file = enrol_file;
        o.metrics_file = std::move(metrics_file);
        on_ui([&] { kiosk = std::make_unique<KioskController>(*runtime, std::move(o)); });
    }
    // What the session file says after a restart.
    bool registered_on_disk() {
        Session again(
            Session::Options{dir.str() + "/kiosk", std::make_shared<MemoryCredentialStore>()});
        return again.registered();
    }
    void write_enrol_file(const std::string& line) {
        std::ofstream(enrol_file) << line << "\n";
        fs::permissions(enrol_file, fs::perms::owner_read | fs::perms::owner_write);
    }

    std::shared_ptr<ThreadDispatcher> ui;
    std::unique_ptr<Runtime> runtime;
    std::unique_ptr<KioskController> kiosk;
    std::string enrol_file;
};

// Stored off the UI thread, answered on it: the kiosk is registered, the
// enrolment file that bought the registration is gone, and it is read once
// per run.
TEST_F(KioskTest, AStoredRegistrationEndsTheEnrolment) {
    make_kiosk(false);
    write_enrol_file("73519246," + server.url());
    const auto code = on_ui([&] { return kiosk->take_enrolment_code(); });
    ASSERT_TRUE(code);
    EXPECT_EQ(code->token, "73519246");
    EXPECT_FALSE(on_ui([&] { return kiosk->take_enrolment_code(); })) << "once per run";

    std::atomic<int> stored{-1};
    std::atomic<bool> done_on_ui{false};
    // One at a time: asked again in the same turn of the UI thread, before
    // the first store can have answered, the second is refused.
    const auto [first, second] = on_ui([&] {
        const bool started =
            kiosk->store_registration(test::make_device_view(), false, server.url(), [&](bool ok) {
                done_on_ui = ui->on_ui_thread();
                stored = ok;
            });
        return std::pair{
            started, kiosk->store_registration(test::make_device_view(), false, server.url(), {})};
    });
    ASSERT_TRUE(first);
    EXPECT_FALSE(second);
    ASSERT_TRUE(eventually([&] { return stored.load() != -1; }));
    EXPECT_EQ(stored.load(), 1);
    EXPECT_TRUE(done_on_ui);
    EXPECT_TRUE(on_ui([&] { return kiosk->registered(); }));
    EXPECT_TRUE(registered_on_disk());
    EXPECT_FALSE(fs::exists(enrol_file));
}

// The controller belongs to the UI thread: a call from any other thread (here
// the test's own) stops the program at once, naming the method, instead of
// racing with the UI thread's calls.
TEST_F(KioskTest, ACallFromAnotherThreadStopsAtOnce) {
#ifndef KESTRO_THREAD_CHECKS
    GTEST_SKIP() << "the build leaves the thread checks out";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    make_kiosk(true);
    EXPECT_DEATH(static_cast<void>(kiosk->unregistering()),
                 "KioskController::unregistering.* belongs to the UI thread");
    EXPECT_DEATH(kiosk->stop_attendance(), "KioskController::stop_attendance");
    // On the UI thread, the same calls are fine.
    EXPECT_FALSE(on_ui([&] { return kiosk->unregistering(); }));
}

// The enrolment's own failed attempt decides the file's fate: it goes once
// the server refused its token or device, and stays when the server was not
// reached. A failure after that attempt ended (a token typed afterwards)
// leaves the file alone.
TEST_F(KioskTest, TheEnrolmentFileGoesOnlyWhenTheServerRefusedIt) {
    struct Case {
        RegistrationError error;
        bool removed;
    };
    for (const auto& c :
         {Case{RegistrationError::invalid_token, true},
          Case{RegistrationError::invalid_device, true}, Case{RegistrationError::timeout, false},
          Case{RegistrationError::cannot_connect, false},
          Case{RegistrationError::invalid_url, false}, Case{RegistrationError::failed, false}}) {
        // A fresh run for each: the file is read once per run.
        make_kiosk(false);
        write_enrol_file("73519246," + server.url());
        ASSERT_TRUE(on_ui([&] { return kiosk->take_enrolment_code(); }));
        on_ui([&] { kiosk->registration_failed(c.error); });
        EXPECT_EQ(!fs::exists(enrol_file), c.removed) << static_cast<int>(c.error);
        write_enrol_file("73519246," + server.url());
        on_ui([&] { kiosk->registration_failed(RegistrationError::invalid_token); });
        EXPECT_TRUE(fs::exists(enrol_file)) << "not the enrolment's attempt";
    }
    // Closing: no enrolment starts.
    make_kiosk(false);
    on_ui([&] { kiosk->close(); });
    EXPECT_FALSE(on_ui([&] { return kiosk->take_enrolment_code(); }));
}

// Re-Register confirmed: the heartbeat stops, the server is told, and the
// registration and the kept punches are forgotten, on disk too.
TEST_F(KioskTest, UnregisteringForgetsTheRegistrationAndItsPunches) {
    server.script("POST", "/api/device/v5", Reply::json(200, device_reply("[]")));
    server.script("POST", UNREGISTER_PATH, Reply::json(200, UNREGISTERED));
    make_kiosk(true, /*offline=*/true);
    // Were it sent, the server would ask for the punch later: it waits, on disk.
    server.script("POST", "/api/device/v5/registerevent", Reply::json(503, ""));
    on_ui([&] { kiosk->start_attendance(); });
    ASSERT_TRUE(eventually([&] { return requests_to("/api/device/v5") == 1; }));
    const fs::path outbox = fs::path(dir.str() + "/kiosk") / OUTBOX_FOLDER;
    // Kept from a capture's worker, as the program does: the punches are shared.
    const auto punches = on_ui([&] { return kiosk->offline_punches(); });
    ASSERT_TRUE(eventually([&] { return punches->enabled(); }));
    KeptPunch punch;
    punch.jpeg = {0xff, 0xd8, 0xff, 0xd9};
    punch.time = "2027-01-15 08:00:00";
    // Taken under this registration: the session's own code, not the server's.
    punch.device_code = kiosk->session().device_code();
    punch.captured_at = 1800000000;
    EXPECT_EQ(punches->keep(punch), OfflinePunches::Kept::on_disk);
    EXPECT_EQ(on_ui([&] { return kiosk->punches_waiting(); }), 1u);
    EXPECT_TRUE(PunchOutbox::holds_punches(outbox));

    test::LogCapture log;
    std::atomic<bool> done{false};
    ASSERT_TRUE(on_ui([&] { return kiosk->unregister([&] { done = true; }); }));
    EXPECT_TRUE(on_ui([&] { return kiosk->unregistering(); }));
    EXPECT_FALSE(on_ui([&] { return kiosk->unregister({}); })) << "one at a time";
    ASSERT_TRUE(eventually([&] { return done.load(); }));
    EXPECT_FALSE(on_ui([&] { return kiosk->unregistering(); }));
    EXPECT_EQ(requests_to(UNREGISTER_PATH), 1u);
    EXPECT_TRUE(log.any_contains("Successfully unregistered!"));
    EXPECT_FALSE(on_ui([&] { return kiosk->registered(); }));
    EXPECT_FALSE(registered_on_disk());
    EXPECT_FALSE(PunchOutbox::holds_punches(outbox));
    on_ui([&] { kiosk->stop_attendance(); });
}

// A capture attempt runs through the controller, off the UI thread, and its
// outcome comes back on it: recorded, kept while the server is out of reach
// (the server's flag goes down), or dropped when the kiosk closed first. The
// fleet's metrics count each.
TEST_F(KioskTest, ACaptureAttemptGoesThroughTheController) {
    server.script("POST", "/api/device/v5", Reply::json(200, device_reply("[]")));
    server.script("POST", "/api/device/v5/registerevent", Reply::json(200, test::CHECKIN_EVENT));
    server.script("GET", "/api/device/v5/person/S1/thumbnail",
                  Reply::json(200, R"({"statusDescription": "", "statusCode": "SUCCESS", )"
                                   R"("returnValue": ""})"));
    const std::string metrics = dir.str() + "/kestro.prom";
    make_kiosk(true, /*offline=*/true, metrics);
    on_ui([&] { kiosk->start_attendance(); });
    const auto punches = on_ui([&] { return kiosk->offline_punches(); });
    ASSERT_TRUE(eventually([&] { return punches->enabled(); }));
    const auto metrics_say = [&](const std::string& line) {
        return eventually(
            [&] {
                std::ifstream in(metrics);
                const std::string text((std::istreambuf_iterator<char>(in)), {});
                return text.find(line + "\n") != std::string::npos;
            },
            5s);
    };
    auto frame = std::make_shared<CameraFrame>();
    frame->picture = cv::Mat(48, 64, CV_8UC3, cv::Scalar(90, 120, 200));

    struct Seen {
        std::optional<CaptureOutcome> outcome;
        bool prepared_off_ui = false;
        bool done_on_ui = false;
    };
    // Starts one attempt and waits for its outcome, or `wait` without one.
    const auto attempt = [&](std::chrono::milliseconds wait = 10s, bool close_at_once = false) {
        auto seen = std::make_shared<Seen>();
        std::atomic<bool> finished{false};
        on_ui([&] {
            kiosk->capture<int>(
                frame,
                [&, seen](const CaptureOutcome&) {
                    seen->prepared_off_ui = !ui->on_ui_thread();
                    return 7;
                },
                [&, seen](CaptureOutcome outcome, int prepared) {
                    EXPECT_EQ(prepared, 7);
                    seen->done_on_ui = ui->on_ui_thread();
                    seen->outcome = std::move(outcome);
                    finished = true;
                });
            if (close_at_once)
                kiosk->close();
        });
        eventually([&] { return finished.load(); }, wait);
        return seen;
    };

    const auto recorded = attempt();
    ASSERT_TRUE(recorded->outcome);
    EXPECT_TRUE(recorded->outcome->report);
    EXPECT_EQ(recorded->outcome->result, AttemptResult::recorded);
    EXPECT_TRUE(recorded->prepared_off_ui);
    EXPECT_TRUE(recorded->done_on_ui);

    on_ui([&] { kiosk->server_connection().set(true); });
    server.stop();
    const auto kept = attempt();
    ASSERT_TRUE(kept->outcome);
    EXPECT_TRUE(kept->outcome->kept_time);
    EXPECT_TRUE(kept->outcome->server_unreachable);
    EXPECT_FALSE(on_ui([&] { return kiosk->server_connection().get(); }));
    EXPECT_EQ(on_ui([&] { return kiosk->punches_waiting(); }), 1u);

    EXPECT_TRUE(metrics_say("kestro_face_events_total{outcome=\"recorded\"} 1"));
    EXPECT_TRUE(metrics_say("kestro_face_events_total{outcome=\"kept\"} 1"));
    EXPECT_TRUE(metrics_say("kestro_punches_waiting 1"));
    EXPECT_TRUE(metrics_say("kestro_attempt_duration_seconds_count 2"));

    const auto after_close = attempt(1s, /*close_at_once=*/true);
    EXPECT_FALSE(after_close->outcome) << "an outcome reached a closed kiosk";
    on_ui([&] { kiosk->stop_attendance(); });
}

// An unregistering the exit cuts short (the server holds the call) never
// leaves a registered kiosk behind, and its result reaches no closed screen.
TEST_F(KioskTest, AnUnregisteringCutShortByTheExitStillForgets) {
    server.script("POST", UNREGISTER_PATH, Reply::silent());
    make_kiosk(true);
    std::atomic<bool> done{false};
    ASSERT_TRUE(on_ui([&] { return kiosk->unregister([&] { done = true; }); }));
    ASSERT_TRUE(eventually([&] { return requests_to(UNREGISTER_PATH) == 1; }));
    test::LogCapture log;
    on_ui([&] {
        kiosk->close();
        EXPECT_FALSE(kiosk->unregister({})) << "closing";
        // The program's exit: a short wait for the call, then on.
        EXPECT_FALSE(kiosk->finish(100ms));
    });
    EXPECT_FALSE(registered_on_disk());
    EXPECT_TRUE(log.any_contains("Unregistering cut short by the exit"));
    // The kiosk goes once the held call ends; the closed screen hears nothing.
    on_ui([&] { kiosk.reset(); });
    EXPECT_FALSE(done);
    EXPECT_FALSE(registered_on_disk());
}

// The heartbeat's merge of the server's settings reaches the screen, on the
// UI thread, and the kiosk reads them; nothing reaches it after it stopped.
TEST_F(KioskTest, ServerSettingsReachTheScreenWhileItRuns) {
    server.script(
        "POST", "/api/device/v5",
        Reply::json(
            200, device_reply(R"([{"settingKey": "HIDE_USERLIST", "settingValue": "x"}, )"
                              R"({"settingKey": "RESULT_DIALOG_TIMEOUT", "settingValue": "8"}])")));
    make_kiosk(true);
    EXPECT_FALSE(on_ui([&] { return kiosk->shows_activity_list(); }));
    EXPECT_EQ(on_ui([&] { return kiosk->card_timeout(); }), 5000ms);
    std::atomic<int> changes{0};
    std::atomic<int> answers{0};
    std::atomic<bool> off_ui{false};
    Subscription changed;
    Subscription answered;
    on_ui([&] {
        changed = kiosk->attendance_news().settings_changed.connect([&] {
            off_ui = off_ui || !ui->on_ui_thread();
            ++changes;
        });
        answered = kiosk->attendance_news().server_answered.connect([&] {
            off_ui = off_ui || !ui->on_ui_thread();
            ++answers;
        });
        kiosk->start_attendance();
    });
    ASSERT_TRUE(eventually([&] { return changes.load() == 1 && answers.load() >= 1; }));
    EXPECT_FALSE(off_ui);
    on_ui([&] {
        EXPECT_TRUE(kiosk->shows_activity_list());
        EXPECT_EQ(kiosk->card_timeout(), 8000ms);
        EXPECT_TRUE(kiosk->server_connection().get());
        EXPECT_TRUE(kiosk->last_answer());
        // A call that found no server takes the flag down at once.
        kiosk->server_unreachable();
        EXPECT_FALSE(kiosk->server_connection().get());
        kiosk->stop_attendance();
    });
    const int seen = answers.load();
    // Answered, after the stop.
    EXPECT_TRUE(
        kiosk->data_service().update_device(*kiosk->session().device_view()->device).success());
    ui->invoke_and_wait([] {});
    EXPECT_EQ(answers.load(), seen);
}

}  // namespace
}  // namespace kestro
