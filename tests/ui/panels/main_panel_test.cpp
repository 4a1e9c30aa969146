#include "ui/panels/main_panel.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>
#include <cstring>

#include <QApplication>
#include <QBuffer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "core/state/server_clock.h"
#include "log_capture.h"
#include "portrait.h"
#include "qt_wait.h"
#include "sample_events.h"
#include "screen_fixture.h"
#include "testing/https_server.h"
#include "ui/i18n/languages.h"
#include "ui/panels/attendance_panel.h"
#include "ui/panels/camera_view.h"
#include "ui/panels/footer.h"
#include "ui/panels/header.h"
#include "ui/panels/result_view.h"
#include "ui/style/palette.h"
#include "ui/widgets/preview_view.h"
#include "ui/widgets/progress_button.h"
#include "ui/widgets/toast.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;
using test::HttpsServer;
using test::LogCapture;
using test::Reply;
using test::report;
using test::wait_ms;
using test::wait_until;
using ScreenTest = test::ScreenFixture;

TEST(MainScreenRules, ResultCardTimeout) {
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

constexpr const char* SUCCESS_EVENT =
    R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": {"eventLog": {"eventType": "CHECKIN", )"
    R"("eventTime": "2024-03-05 07:00:00", "eventTimeZone": 0, "eventId": 1, "person": {"systemId": "S1", )"
    R"("firstName": "Ann", "lastName": "Lee", "employeeCode": "E7", "modifiedAt": "2024-01-01 00:00:00"}}}})";

std::string thumbnail_reply() {
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    image.save(&buffer, "PNG");
    return R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": ")" +
           bytes.toBase64().toStdString() + "\"}";
}

TEST_F(ScreenTest, CapturePanelOutcomes) {
    register_session();
    DataService service(session, options);
    std::vector<std::pair<EventReport, std::optional<Bytes>>> results;
    CameraPreviewPanel panel(nullptr, session, service, camera_options(), guidance(false),
                             speech());
    QObject::connect(
        &panel, &CameraPreviewPanel::eventRecorded,
        [&](const EventReport& r, const std::optional<Bytes>& t) { results.emplace_back(r, t); });
    panel.resize(800, 600);
    panel.show();
    EXPECT_EQ(panel.face_analyser(), nullptr);
    EXPECT_TRUE(panel.guidance_label()->isHidden());

    // Before the first frame: nothing happens.
    camera->block = true;
    panel.capture_image();
    EXPECT_FALSE(panel.capture_button_state().get());
    camera->unblock();
    ASSERT_TRUE(wait_until([&] { return panel.preview()->has_image(); }));
    // Made for the preview's size and painted 1:1; a resize is followed.
    EXPECT_EQ(panel.image()->preview.size(), cv::Size(800, 600));
    EXPECT_EQ(panel.preview()->picture_rect(), QRect(0, 0, 800, 600));
    const auto painted = PreviewView::painted_frames();
    ASSERT_TRUE(wait_until([&] { return PreviewView::painted_frames() >= painted + 2; }));
    panel.resize(1000, 500);
    // 1000x500 is filled by 667x500: the camera's own 640x480 is close
    // enough to be shown as it is, centred.
    ASSERT_TRUE(wait_until([&] { return panel.image()->preview.size() == cv::Size(640, 480); }));
    test::process_events();
    EXPECT_EQ(panel.preview()->picture_rect(), QRect(180, 10, 640, 480));
    panel.resize(800, 600);

    // Success: the button is busy while the attempt runs, the event and photo
    // reach the callback, the button comes back.
    server.script("POST", "/api/device/v5/registerevent", Reply::json(200, SUCCESS_EVENT));
    server.script("GET", "/api/device/v5/person/S1/thumbnail", Reply::json(200, thumbnail_reply()));
    std::optional<LogCapture> log(std::in_place);
    panel.capture_image();
    EXPECT_TRUE(panel.capture_button_state().get());
    EXPECT_FALSE(panel.capture_button()->button()->isEnabled());
    ASSERT_TRUE(wait_until([&] { return results.size() == 1; }, 30000));
    EXPECT_TRUE(results[0].second);
    ASSERT_TRUE(wait_until([&] {
        return !panel.capture_button_state().get() && panel.capture_button()->button()->isEnabled();
    }));
    // One line of timings per attempt: press, request, reply, shown, in order.
    std::vector<std::string> timings;
    for (const auto& line : log->lines()) {
        if (line.rfind("info Attempt (", 0) == 0)
            timings.push_back(line);
    }
    ASSERT_EQ(timings.size(), 1u);
    int sent = -1, reply = -1, shown = -1;
    ASSERT_EQ(std::sscanf(timings[0].c_str(),
                          "info Attempt (press): request sent after %d ms, reply after %d ms, "
                          "shown after %d ms",
                          &sent, &reply, &shown),
              3)
        << timings[0];
    EXPECT_LE(0, sent);
    EXPECT_LE(sent, reply);
    EXPECT_LE(reply, shown);
    log.reset();

    // Refusal: the code on standard output, the message as a toast.
    server.clear_script();
    server.script(
        "POST", "/api/device/v5/registerevent",
        Reply::json(
            200,
            R"({"statusDescription": "", "statusCode": "NO_MATCH_FOUND", "returnValue": null})"));
    ::testing::internal::CaptureStdout();
    panel.capture_image();
    // The toast shows for 2 s from the write: caught while it is up.
    EXPECT_TRUE(wait_until(
        [&] { return panel.toast()->isVisible() && panel.toast()->text() == "User not found!"; }));
    ASSERT_TRUE(wait_until(
        [&] { return !panel.capture_running() && !panel.capture_button_state().get(); }));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "NO_MATCH_FOUND\n");
    EXPECT_EQ(panel.notification_str().get(), "User not found!");

    // Unreachable server.
    server.stop();
    panel.capture_image();
    ASSERT_TRUE(
        wait_until([&] { return panel.notification_str().get() == "Cannot connect ot server!"; }));
    ASSERT_TRUE(wait_until([&] { return !panel.capture_button_state().get(); }));
    EXPECT_EQ(results.size(), 1u);
    // What a speaking kiosk says for each outcome.
    EXPECT_EQ(spoken, (std::vector<std::string>{"Check-in, Ann", "User not found!",
                                                "Cannot connect ot server!"}));
    panel.dispose_view();
}

// Punches on and the server down: the person sees an amber "Saved" card (and
// hears it), never the connection toast; the footer counts what waits. Once
// a capture gets through again, the kept punch follows it: into the events,
// with no card of its own (its person has gone).
TEST_F(ScreenTest, APunchKeptWhileTheServerIsDownShowsSavedAndGoesLater) {
    // With the activity list beside the camera, as a 1000x600 kiosk shows it.
    register_session(R"([{"settingKey": "HIDE_USERLIST", "settingValue": "1"}])");
    DataService service(session, options);
    auto o = main_options();
    o.offline.enabled = true;
    o.offline.retry = {50ms, 200ms, {}};
    MainPanel screen(nullptr, session, service, std::move(o));
    screen.resize(1000, 600);
    screen.show();
    ASSERT_TRUE(wait_until([&] { return screen.camera_view()->preview()->has_image(); }));
    const auto footer_texts = [&] {
        std::vector<QString> texts;
        for (const auto& e : screen.footer_panel()->drawn()) {
            if (!e.icon)
                texts.push_back(e.name);
        }
        return texts;
    };
    const auto waiting_shown = [&](const QString& text) {
        const auto texts = footer_texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    const auto cards = [&] {
        return screen.camera_frame()->findChildren<ResultView*>(QString(),
                                                                Qt::FindDirectChildrenOnly);
    };

    const auto port = server.port();
    server.stop();
    ASSERT_TRUE(screen.camera_view()->capture_image());
    ASSERT_TRUE(wait_until([&] { return cards().size() == 1; }, 10000));
    ResultView* saved = cards().front();
    EXPECT_TRUE(saved->isVisible());
    // Its long line wraps: the whole card stays on the camera frame.
    EXPECT_TRUE(screen.camera_frame()->rect().contains(saved->geometry()))
        << saved->geometry().width() << " wide, frame " << screen.camera_frame()->width();
    // No Secret Service here to seal it: the card says it is kept for this
    // run only.
    EXPECT_EQ(saved->accessibleName().left(std::strlen(PUNCH_SAVED_TEXT) + 2 +
                                           std::strlen(PUNCH_IN_MEMORY_TEXT)),
              QString("Saved, ") + PUNCH_IN_MEMORY_TEXT);
    ASSERT_TRUE(wait_until([&] { return waiting_shown("1 waiting"); }));
    ASSERT_TRUE(wait_until([&] { return !screen.camera_view()->capture_running(); }));
    EXPECT_EQ(screen.camera_view()->notification_str().get(), "");
    EXPECT_EQ(spoken, (std::vector<std::string>{std::string("Saved. ") + PUNCH_IN_MEMORY_TEXT}));

    test::HttpsServer back(pki, port);
    back.script("POST", "/oauth/token", Reply::json(200, test::TOKEN_REPLY));
    for (int i = 0; i < 2; ++i) {
        back.script("POST", "/api/device/v5/registerevent", Reply::json(200, SUCCESS_EVENT));
        back.script("GET", "/api/device/v5/person/S1/thumbnail",
                    Reply::json(200, thumbnail_reply()));
    }
    ASSERT_TRUE(screen.camera_view()->capture_image());
    ASSERT_TRUE(wait_until([&] { return screen.event_reports().size() == 2; }, 10000));
    ASSERT_TRUE(wait_until([&] { return !waiting_shown("1 waiting"); }));
    test::process_events();
    // Both in the list; no card: the Saved one went with the new attempt.
    EXPECT_EQ(screen.attendance_panel()->model()->rowCount(), 2);
    EXPECT_TRUE(cards().empty());
    EXPECT_EQ(screen.offline_punches()->waiting(), 0u);
    screen.dispose_view();
}

// The footer says what the last call found: a face event that reaches no
// server shows it offline at once, the next answered call online again,
// without waiting for a heartbeat.
TEST_F(ScreenTest, FooterFollowsTheLastCall) {
    register_session();
    constexpr const char* EVENT_PATH = "/api/device/v5/registerevent";
    const auto answers = [](test::HttpsServer& to) {
        to.script("POST", EVENT_PATH, Reply::json(200, SUCCESS_EVENT));
        to.script("GET", "/api/device/v5/person/S1/thumbnail", Reply::json(200, thumbnail_reply()));
    };
    answers(server);
    DataService service(session, options);
    auto o = main_options();
    // One heartbeat, at the start, which this server does not answer.
    o.heartbeat.probe = [] { return true; };
    o.heartbeat.report_every = std::chrono::hours(1);
    MainPanel screen(nullptr, session, service, std::move(o));
    screen.resize(1000, 600);
    screen.show();
    const auto online = [&] { return screen.footer_panel()->state().server; };
    const auto capture = [&] {
        ASSERT_TRUE(screen.camera_view()->capture_image());
        ASSERT_TRUE(wait_until([&] { return !screen.camera_view()->capture_running(); }, 10000));
        test::process_events();
    };
    ASSERT_TRUE(wait_until([&] { return screen.camera_view()->preview()->has_image(); }));
    ASSERT_TRUE(wait_until([&] { return requests_to("/api/device/v5") == 1; }));
    wait_ms(300);
    EXPECT_FALSE(online());

    capture();  // answered: online, without a heartbeat
    EXPECT_TRUE(wait_until(online, 2000));
    const auto port = server.port();
    server.stop();
    capture();  // no server: offline at once
    EXPECT_FALSE(online());
    EXPECT_TRUE(screen.footer_panel()->accessibleDescription().contains("Offline"));

    test::HttpsServer back(pki, port);
    back.script("POST", "/oauth/token", Reply::json(200, test::TOKEN_REPLY));
    answers(back);
    capture();
    EXPECT_TRUE(wait_until(online, 2000));
    screen.dispose_view();
}

// A kiosk clock far off the server's shows in the footer, for the eye and
// for assistive tools, until a reading is back near the server's.
TEST_F(ScreenTest, AClockFarOffShowsInTheFooterUntilItIsBack) {
    register_session();
    std::atomic<int> ahead_minutes{62};
    auto clock_options = options;
    const auto wall = [&] {
        return std::chrono::system_clock::now() + std::chrono::minutes(ahead_minutes.load());
    };
    clock_options.server_clock = std::make_shared<ServerClock>(ServerClock::Options{
        .wall = wall, .boot_time = boot_time_now, .boot_id = "b", .synchronised = [] {
            return true;
        }});
    DataService service(session, clock_options, wall);
    auto o = main_options();
    o.heartbeat.probe = [] { return true; };
    o.heartbeat.report_every = std::chrono::hours(1);
    MainPanel screen(nullptr, session, service, std::move(o));
    screen.resize(1000, 600);
    screen.show();
    const auto shows = [&](const QString& text) {
        const auto& drawn = screen.footer_panel()->drawn();
        return std::any_of(drawn.begin(), drawn.end(),
                           [&](const FooterElement& e) { return !e.icon && e.name == text; }) &&
               screen.footer_panel()->accessibleDescription().contains(text);
    };
    // The heartbeat's reply, whatever it says, is dated.
    EXPECT_TRUE(wait_until([&] { return shows("Clock 1 h 02 min ahead"); }, 5000));
    ahead_minutes = 0;
    service.reset();
    service.get_token();
    EXPECT_TRUE(wait_until(
        [&] { return !screen.footer_panel()->accessibleDescription().contains("Clock"); }, 5000));
    screen.dispose_view();
}

// With KESTRO_LANGUAGES, the header offers the next language in its own
// name; a press turns every text over at once, the verdict comes in that
// language, and the next person finds the default one. Left alone, the
// chosen language lasts the time-out.
TEST_F(ScreenTest, TheLanguageButtonLastsOneVerdict) {
    register_session();
    server.script("POST", "/api/device/v5/registerevent", Reply::json(200, SUCCESS_EVENT));
    server.script("GET", "/api/device/v5/person/S1/thumbnail", Reply::json(200, thumbnail_reply()));
    DataService service(session, options);
    auto o = main_options();
    o.languages = {"en", "es", "pl"};
    o.language_timeout = std::chrono::milliseconds(1500);
    MainPanel screen(nullptr, session, service, std::move(o));
    screen.resize(1000, 600);
    screen.show();
    ASSERT_TRUE(wait_until([&] { return screen.camera_view()->preview()->has_image(); }));
    QPushButton* language = screen.header_panel()->language_button();
    ASSERT_NE(language, nullptr);
    QPushButton* capture = screen.camera_view()->capture_button()->button();
    EXPECT_EQ(language->text(), "Español");
    EXPECT_EQ(capture->text(), "Capture");

    // Qt tells the widgets of a new catalogue through the event loop.
    language->click();
    EXPECT_EQ(current_language(), "es");
    EXPECT_TRUE(wait_until([&] { return capture->text() == "Fichar"; }));
    EXPECT_EQ(language->text(), "Polski");
    EXPECT_EQ(screen.header_panel()->re_register_button()->text(), "Registrar de nuevo");
    EXPECT_TRUE(screen.footer_panel()->accessibleDescription().contains("Sin conexión"));
    EXPECT_TRUE(screen.footer_panel()->accessibleDescription().contains("Todos"));
    EXPECT_EQ(screen.footer_panel()->state().assignee, "All Users");  // the status line's
    EXPECT_TRUE(screen.header_panel()->date_label()->text().contains(" de "));

    ASSERT_TRUE(screen.camera_view()->capture_image());
    const auto cards = [&] { return screen.camera_frame()->findChildren<ResultView*>(); };
    ASSERT_TRUE(wait_until([&] { return cards().size() == 1; }, 10000));
    EXPECT_TRUE(cards().front()->accessibleName().startsWith("Entrada, Ann Lee (E7)"));
    EXPECT_EQ(spoken, std::vector<std::string>{"Entrada, Ann"});  // said in Spanish too
    // The verdict shown, the default language is back; the card stays as read.
    EXPECT_EQ(current_language(), "en");
    EXPECT_TRUE(wait_until([&] { return capture->text() == "Capture"; }));
    EXPECT_EQ(language->text(), "Español");
    EXPECT_TRUE(cards().front()->accessibleName().startsWith("Entrada"));

    // Chosen, then nothing pressed: back after the time-out.
    language->click();
    ASSERT_TRUE(wait_until([&] { return language->text() == "Polski"; }));
    language->click();
    EXPECT_EQ(current_language(), "pl");
    EXPECT_TRUE(wait_until([&] { return capture->text() == "Skanuj twarz"; }));
    EXPECT_TRUE(wait_until([&] { return current_language() == "en"; }, 6000));
    EXPECT_EQ(capture->text(), "Capture");
    screen.dispose_view();
}

TEST_F(ScreenTest, DisablingTheCameraPeripheral) {
    register_session();
    DataService service(session, options);
    CameraPreviewPanel panel(nullptr, session, service, camera_options());
    panel.resize(640, 480);
    panel.show();
    ASSERT_TRUE(wait_until([&] { return panel.preview()->has_image(); }));
    DeviceView blocked = *session.device_view();
    blocked.device->peripherals[0]->blocked = true;
    session.update_device(blocked);
    LogCapture log;
    panel.update_peripheral_status();
    ASSERT_TRUE(wait_until([&] { return panel.preview_label_var().get() == "Camera Disabled!"; }));
    EXPECT_FALSE(panel.preview()->has_image());
    EXPECT_TRUE(log.contains("warning Frame received from camera, but camera is disabled!"));
    // Its absence is recorded for the heartbeat.
    EXPECT_EQ(session.device_view()->device->peripherals[0]->connected, false);
    panel.dispose_view();
}

TEST_F(ScreenTest, GuidanceOutlinesTheFaceAndSaysWhatToDo) {
    register_session();
    DataService service(session, options);
    camera->set_frame(test::portrait_frame());
    CameraPreviewPanel panel(nullptr, session, service, camera_options(), guidance(true), speech());
    panel.resize(800, 600);
    panel.show();
    ASSERT_NE(panel.face_analyser(), nullptr);
    // Shown with the first analysed frame; the line sits above the picture,
    // never over it.
    ASSERT_TRUE(wait_until([&] { return panel.guidance_label()->isVisible(); }));
    ASSERT_TRUE(wait_until([&] { return panel.preview()->has_image(); }));
    test::process_events();
    EXPECT_GE(panel.preview()->picture_rect().top(), panel.guidance_label()->geometry().bottom());

    ASSERT_TRUE(wait_until([&] { return panel.guidance_label()->text() == "Ready"; }));
    const auto outline = panel.preview()->outline();
    ASSERT_TRUE(outline);
    // Mirrored like the picture: the astronaut's face, left of the camera's
    // centre, is right of the screen's.
    EXPECT_NEAR(outline->center().x(), 1 - 0.44, 0.05);
    EXPECT_NEAR(outline->center().y(), 0.39, 0.05);

    camera->set_frame(test::faceless_frame());
    ASSERT_TRUE(wait_until([&] { return panel.guidance_label()->text() == "Look at the camera"; }));
    EXPECT_FALSE(panel.preview()->outline());
    // Guidance alone never captures.
    EXPECT_EQ(requests_to("/api/device/v5/registerevent"), 0u);
    panel.dispose_view();
}

// Advice about a face is given only while frames come: not without a camera,
// not while it is disabled, not when its frames stop; it comes back with them.
TEST_F(ScreenTest, GuidanceLineOnlyWhileFramesCome) {
    register_session();
    DataService service(session, options);
    camera->set_frame(test::portrait_frame());
    camera->fail_after = 0;  // no camera at all
    auto panel = std::make_unique<CameraPreviewPanel>(nullptr, session, service, camera_options(),
                                                      guidance(true), speech());
    panel->resize(800, 600);
    panel->show();
    ASSERT_TRUE(
        wait_until([&] { return panel->preview_label_var().get() == "Camera not available!"; }));
    wait_ms(600);
    EXPECT_TRUE(panel->guidance_label()->isHidden());
    panel.reset();

    camera->fail_after = -1;
    CameraPreviewPanel live(nullptr, session, service, camera_options(), guidance(true), speech());
    live.resize(800, 600);
    live.show();
    ASSERT_TRUE(wait_until([&] { return live.guidance_label()->text() == "Ready"; }));
    EXPECT_TRUE(live.guidance_label()->isVisible());

    // Frames stop (a stalled camera): the line goes within about a second.
    camera->block = true;
    ASSERT_TRUE(wait_until([&] { return live.guidance_label()->isHidden(); }, 4000));
    EXPECT_FALSE(live.preview()->outline());
    camera->unblock();
    ASSERT_TRUE(wait_until([&] { return live.guidance_label()->isVisible(); }));

    // Disabled by the server.
    DeviceView blocked = *session.device_view();
    blocked.device->peripherals[0]->blocked = true;
    session.update_device(blocked);
    live.update_peripheral_status();
    ASSERT_TRUE(wait_until([&] { return live.preview_label_var().get() == "Camera Disabled!"; }));
    wait_ms(600);
    EXPECT_TRUE(live.guidance_label()->isHidden());
    live.dispose_view();
}

TEST_F(ScreenTest, WithoutACascadeNothingChanges) {
    register_session();
    DataService service(session, options);
    auto settings = guidance(true, /*auto_capture=*/true);
    settings.cascade = "/nonexistent/haarcascade.xml";
    LogCapture log;
    CameraPreviewPanel panel(nullptr, session, service, camera_options(), settings, speech());
    panel.resize(800, 600);
    panel.show();
    ASSERT_TRUE(wait_until([&] { return panel.preview()->has_image(); }));
    EXPECT_EQ(panel.face_analyser(), nullptr);
    EXPECT_TRUE(panel.guidance_label()->isHidden());
    EXPECT_EQ(panel.preview()->picture_rect(), QRect(0, 0, 800, 600));
    EXPECT_TRUE(log.contains(
        "warning Face guidance off: cannot read the face cascade /nonexistent/haarcascade.xml"));
    panel.dispose_view();
}

// The touchless rule runs on a clock of the test's: the hold, the stay and
// the absence pass in an instant, while the analyses come as they do.
TEST_F(ScreenTest, TouchlessCaptureOncePerPresence) {
    constexpr const char* EVENT_PATH = "/api/device/v5/registerevent";
    server.script("POST", EVENT_PATH, Reply::json(200, SUCCESS_EVENT));
    server.script("GET", "/api/device/v5/person/S1/thumbnail", Reply::json(200, thumbnail_reply()));
    const auto run = [&](bool guidance_on, bool auto_env, const std::string& settings) {
        register_session(settings);
        DataService service(session, options);
        int events = 0;
        camera->set_frame(test::faceless_frame());
        auto touch_now = AutoCaptureRule::Clock::now();
        auto guidance_options = guidance(guidance_on, auto_env);
        guidance_options.clock = [&touch_now] { return touch_now; };
        guidance_options.analysis_rate = 20;  // as often as the camera gives frames
        CameraPreviewPanel panel(nullptr, session, service, camera_options(), guidance_options,
                                 speech());
        QObject::connect(&panel, &CameraPreviewPanel::eventRecorded, [&] { ++events; });
        panel.resize(800, 600);
        panel.show();
        // Analyses as the touchless rule has taken them, on the UI thread.
        std::optional<FaceVerdict> last;
        int taken = 0;
        QObject::connect(panel.face_guidance(), &FaceGuidance::analysed,
                         [&](const FaceAnalysis& analysis) {
                             last = analysis.verdict;
                             ++taken;
                         });
        const auto next_analyses = [&] {
            const int seen = taken;
            EXPECT_TRUE(wait_until([&] { return taken >= seen + 2; }));
        };
        const auto until = [&](FaceVerdict verdict) {
            EXPECT_TRUE(wait_until([&] { return last == verdict; }));
        };
        // The faceless frame analysed first; the line shows with it.
        until(FaceVerdict::no_face);
        EXPECT_TRUE(wait_until([&] { return panel.guidance_label()->isVisible() == guidance_on; }));
        camera->set_frame(test::portrait_frame());
        until(FaceVerdict::good);
        if (!panel.auto_capture_enabled()) {
            touch_now += 2000ms;
            next_analyses();
            wait_ms(200);
            EXPECT_EQ(requests_to(EVENT_PATH), 0u);
            panel.dispose_view();
            return false;
        }
        // Held good for 0.7 s, not a moment less.
        touch_now += 699ms;
        next_analyses();
        EXPECT_EQ(requests_to(EVENT_PATH), 0u);
        touch_now += 1ms;
        EXPECT_TRUE(wait_until([&] { return requests_to(EVENT_PATH) == 1; }, 5000));
        EXPECT_TRUE(wait_until([&] { return events == 1; }));
        // The same person stays, past the retry time too: nothing more, and
        // the line says so instead of a "Ready" that promises a capture.
        const QString done = QString::fromUtf8("Done \u2013 you may step away");
        if (guidance_on) {
            EXPECT_TRUE(wait_until([&] { return panel.guidance_label()->text() == done; }))
                << panel.guidance_label()->text().toStdString();
        }
        touch_now += 12000ms;
        next_analyses();
        EXPECT_EQ(requests_to(EVENT_PATH), 1u);
        if (guidance_on) {
            EXPECT_EQ(panel.guidance_label()->text(), done);
        }
        // Gone for over 2 s, then back: a new presence.
        camera->set_frame(test::faceless_frame());
        until(FaceVerdict::no_face);
        if (guidance_on) {
            EXPECT_TRUE(
                wait_until([&] { return panel.guidance_label()->text() == "Look at the camera"; }));
        }
        touch_now += 2500ms;
        next_analyses();
        camera->set_frame(test::portrait_frame());
        until(FaceVerdict::good);
        EXPECT_EQ(requests_to(EVENT_PATH), 1u);
        touch_now += 700ms;
        EXPECT_TRUE(wait_until([&] { return requests_to(EVENT_PATH) == 2; }, 5000));
        EXPECT_TRUE(wait_until([&] { return events == 2; }));
        panel.dispose_view();
        return true;
    };
    // Off by default; on from the environment, or from the server's setting
    // (then also with guidance off).
    EXPECT_FALSE(run(true, false, "[]"));
    EXPECT_TRUE(run(true, true, "[]"));
    server.clear_requests();
    EXPECT_TRUE(run(false, false, R"([{"settingKey": "AUTO_CAPTURE", "settingValue": "true"}])"));
}

TEST_F(ScreenTest, SpaceAndEnterPressCapture) {
    register_session();
    constexpr const char* EVENT_PATH = "/api/device/v5/registerevent";
    Reply slow = Reply::json(200, SUCCESS_EVENT);
    slow.delay = 400ms;
    server.script("POST", EVENT_PATH, slow);
    server.script("GET", "/api/device/v5/person/S1/thumbnail", Reply::json(200, thumbnail_reply()));
    DataService service(session, options);
    const auto shown = keyboard_screen(service);
    MainPanel& screen = *shown;
    CameraPreviewPanel* panel = screen.camera_view();
    ASSERT_TRUE(panel->preview()->has_image());

    QSignalSpy re_register(&screen, &MainPanel::reRegisterRequested);
    std::size_t expected = 0;
    for (const auto key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_TRUE(panel->capture_running()) << key;
        // While busy: ignored, wherever Qt put the focus of the disabled
        // Capture button (never Re-Register's question).
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(wait_until([&] { return !panel->capture_running(); }, 10000));
        EXPECT_EQ(requests_to(EVENT_PATH), ++expected) << key;
        EXPECT_EQ(QApplication::focusWidget(), panel->capture_button()->button());
    }
    EXPECT_EQ(re_register.count(), 0);
    // Other keys do nothing.
    QTest::keyClick(&screen, Qt::Key_A);
    wait_ms(100);
    EXPECT_FALSE(panel->capture_running());
    screen.dispose_view();
}

// The next person: an attempt that starts takes the last verdict away (card
// and toast), and the line over the picture says the attempt is being checked.
TEST_F(ScreenTest, ANewAttemptClearsTheLastVerdict) {
    register_session();
    constexpr const char* EVENT_PATH = "/api/device/v5/registerevent";
    server.script("POST", EVENT_PATH, Reply::json(200, SUCCESS_EVENT));
    Reply refused = Reply::json(
        200, R"({"statusDescription": "", "statusCode": "NO_MATCH_FOUND", "returnValue": null})");
    refused.delay = 600ms;
    server.script("POST", EVENT_PATH, refused);
    server.script("GET", "/api/device/v5/person/S1/thumbnail", Reply::json(200, thumbnail_reply()));
    DataService service(session, options);
    camera->set_frame(test::portrait_frame());
    auto screen_options = main_options();
    screen_options.guidance = guidance(true);
    MainPanel screen(nullptr, session, service, screen_options);
    screen.resize(1000, 600);
    screen.show();
    CameraPreviewPanel* panel = screen.camera_view();
    ASSERT_TRUE(wait_until([&] { return panel->guidance_label()->text() == "Ready"; }));
    const auto cards = [&] {
        std::size_t shown = 0;
        for (const ResultView* card : screen.findChildren<ResultView*>())
            shown += card->isVisible();
        return shown;
    };

    ASSERT_TRUE(panel->capture_image());
    ASSERT_TRUE(wait_until([&] { return cards() == 1; }, 10000));
    // What an assistive tool reads of the card (announced when it shows).
    EXPECT_EQ(screen.findChildren<ResultView*>().front()->accessibleName(),
              "Check-in, Ann Lee (E7), 2024-03-05, 07:00:00");
    ASSERT_TRUE(wait_until([&] { return !panel->capture_running(); }));
    // The next person: the card goes at once, the line says what happens.
    ASSERT_TRUE(panel->capture_image());
    test::process_events();
    EXPECT_EQ(cards(), 0u);
    EXPECT_EQ(panel->guidance_label()->text(), QString::fromUtf8("Checking\u2026"));
    wait_ms(300);  // analyses go on meanwhile; the line stays
    EXPECT_EQ(panel->guidance_label()->text(), QString::fromUtf8("Checking\u2026"));
    ASSERT_TRUE(wait_until([&] { return panel->toast()->isVisible(); }, 10000));
    EXPECT_EQ(cards(), 0u);
    ASSERT_TRUE(wait_until([&] { return panel->guidance_label()->text() == "Ready"; }));
    // And the toast goes when the next attempt starts.
    server.script("POST", EVENT_PATH, refused);
    ASSERT_TRUE(panel->capture_image());
    EXPECT_FALSE(panel->toast()->isVisible());
    ASSERT_TRUE(wait_until([&] { return !panel->capture_running(); }, 10000));
    screen.dispose_view();
}

// A held key (auto-repeat), a sticky keypad key: one press is one attempt,
// however fast the server answers; the next needs the key released first.
TEST_F(ScreenTest, AHeldKeyCapturesOnce) {
    register_session();
    constexpr const char* EVENT_PATH = "/api/device/v5/registerevent";
    server.script("POST", EVENT_PATH, Reply::json(200, SUCCESS_EVENT));
    server.script("GET", "/api/device/v5/person/S1/thumbnail", Reply::json(200, thumbnail_reply()));
    DataService service(session, options);
    const auto shown = keyboard_screen(service);
    MainPanel& screen = *shown;
    CameraPreviewPanel* panel = screen.camera_view();
    ASSERT_TRUE(panel->preview()->has_image());

    for (const auto key : {Qt::Key_Space, Qt::Key_Return}) {
        const std::size_t before = requests_to(EVENT_PATH);
        const QString text = key == Qt::Key_Space ? " " : "\r";
        QTest::simulateEvent(&screen, /*press=*/true, key, Qt::NoModifier, text, /*repeat=*/false);
        ASSERT_TRUE(panel->capture_running()) << key;
        // The key stays down: the system repeats it for a while, every 40 ms.
        for (int i = 0; i < 30; ++i) {
            wait_ms(40);
            QTest::simulateEvent(&screen, /*press=*/true, key, Qt::NoModifier, text,
                                 /*repeat=*/true);
        }
        ASSERT_TRUE(wait_until([&] { return !panel->capture_running(); }, 10000));
        EXPECT_EQ(requests_to(EVENT_PATH), before + 1) << key;
        QTest::simulateEvent(&screen, /*press=*/false, key, Qt::NoModifier, text,
                             /*repeat=*/false);
    }
    // Released and pressed again: the next attempt.
    QTest::keyClick(&screen, Qt::Key_Space);
    EXPECT_TRUE(panel->capture_running());
    ASSERT_TRUE(wait_until([&] { return !panel->capture_running(); }, 10000));
    EXPECT_EQ(requests_to(EVENT_PATH), 3u);

    // Capture is reachable with Tab; with the focus on it, Space is still one
    // attempt, not one from the shortcut and one from the button.
    QPushButton* capture = panel->capture_button()->button();
    for (int i = 0; i < 6 && QApplication::focusWidget() != capture; ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &screen,
                        Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), capture);
    QTest::keyClick(capture, Qt::Key_Space);
    ASSERT_TRUE(wait_until([&] { return requests_to(EVENT_PATH) == 4; }, 10000));
    ASSERT_TRUE(wait_until([&] { return !panel->capture_running(); }, 10000));
    wait_ms(300);
    EXPECT_EQ(requests_to(EVENT_PATH), 4u);
    screen.dispose_view();
}

TEST_F(ScreenTest, ActivityListFollowsHideUserlistAndCardsTimeOut) {
    register_session(
        R"([{"settingKey": "HIDE_USERLIST", "settingValue": ""}, {"settingKey": "RESULT_DIALOG_TIMEOUT", "settingValue": "1"}])");
    DataService service(session, options);
    MainPanel screen(nullptr, session, service, main_options());
    screen.resize(1000, 600);
    screen.show();
    EXPECT_EQ(screen.attendance_view(), nullptr);

    // No list: a floating card that goes after RESULT_DIALOG_TIMEOUT seconds.
    {
        test::ManualClock clock;
        screen.event_callback(report("CHECKIN", "A"), std::nullopt);
        auto cards = screen.camera_frame()->findChildren<ResultView*>();
        ASSERT_EQ(cards.size(), 1);
        EXPECT_TRUE(cards[0]->isVisible());
        clock.advance(999ms);
        EXPECT_EQ(screen.camera_frame()->findChildren<ResultView*>().size(), 1);
        clock.advance(1ms);
        EXPECT_TRUE(screen.camera_frame()->findChildren<ResultView*>().empty());
    }

    // Any non-empty text shows the list, with every event so far.
    for (const char* value : {"false", "0"}) {
        DeviceView incoming = *session.device_view();
        incoming.deviceSettings = {DeviceSetting{value, "HIDE_USERLIST"}};
        ASSERT_TRUE(session.update_device(incoming));
        screen.update_settings_callback();
        ASSERT_NE(screen.attendance_panel(), nullptr);
        EXPECT_EQ(screen.attendance_panel()->model()->rowCount(), 1);
    }
    AttendancePanel* list = screen.attendance_panel();
    screen.update_settings_callback();  // unchanged: the same list stays
    EXPECT_EQ(screen.attendance_panel(), list);
    screen.event_callback(report("CHECKOUT", "B"), std::nullopt);
    EXPECT_EQ(list->model()->rowCount(), 2);
    EXPECT_TRUE(screen.camera_frame()->findChildren<ResultView*>().empty());

    DeviceView cleared = *session.device_view();
    cleared.deviceSettings = {DeviceSetting{"", "HIDE_USERLIST"}};
    session.update_device(cleared);
    screen.update_settings_callback();
    EXPECT_EQ(screen.attendance_view(), nullptr);
    screen.dispose_view();
    screen.update_settings_callback();  // after disposal: nothing
    EXPECT_EQ(screen.attendance_view(), nullptr);
}

// --- looks, measured on the rendered widgets ----------------------------------

// The first column (or row) of `image` holding a pixel darker than `level`.
int first_dark(const QImage& image, bool columns, int level = 128) {
    const int outer = columns ? image.width() : image.height();
    const int inner = columns ? image.height() : image.width();
    for (int a = 0; a < outer; ++a) {
        for (int b = 0; b < inner; ++b) {
            const QColor c = columns ? image.pixelColor(a, b) : image.pixelColor(b, a);
            if (c.alpha() > 0 && qGray(c.rgb()) < level)
                return a;
        }
    }
    return -1;
}

TEST_F(ScreenTest, CaptureButtonIsRoundAndKeepsItsSizeWhenBusy) {
    register_session();
    DataService service(session, options);
    CameraPreviewPanel panel(nullptr, session, service, camera_options());
    panel.resize(700, 450);
    panel.show();
    QPushButton* button = panel.capture_button()->button();
    ASSERT_TRUE(wait_until([&] { return button->height() > 50; }));
    const QSize idle = panel.capture_button()->size();

    // The corner shows what is behind the button, not its fill or border.
    wait_ms(50);
    const QImage shot = panel.grab().toImage();
    const QPoint origin = button->mapTo(&panel, QPoint(0, 0));
    const QColor corner = shot.pixelColor(origin + QPoint(1, 1));
    const QColor fill = shot.pixelColor(origin + QPoint(button->width() / 2, 5));
    EXPECT_EQ(fill.rgb(), QColor(palette::PRIMARY_DEFAULT).rgb());
    EXPECT_NE(corner.rgb(), fill.rgb());
    EXPECT_NE(corner.rgb(), QColor(palette::PRIMARY_BORDER).rgb());

    panel.capture_button_state().set(true);
    wait_ms(50);
    EXPECT_EQ(panel.capture_button()->size(), idle);
    EXPECT_EQ(button->width(), idle.width());
    panel.capture_button_state().set(false);
    panel.dispose_view();
}

TEST_F(ScreenTest, NoEventsSitsInTheFirstRowAndTheClockLinesAlign) {
    auto events = std::make_shared<EventList>();
    AttendancePanel list(nullptr, events, std::make_shared<PhotoCache>());
    list.resize(list.width(), 400);
    list.show();
    wait_ms(50);
    ASSERT_TRUE(list.showing_no_events());
    const int text_top = first_dark(list.grab().toImage(), false);
    ASSERT_GE(text_top, 0);
    EXPECT_LT(text_top, 40);

    register_session();
    HeaderPanel header(nullptr, session);
    header.resize(1000, 94);
    header.show();
    ASSERT_TRUE(wait_until([&] { return !header.date_label()->text().isEmpty(); }));
    wait_ms(50);
    const int time_left =
        header.time_label()->x() + first_dark(header.time_label()->grab().toImage(), true);
    const int date_left =
        header.date_label()->x() + first_dark(header.date_label()->grab().toImage(), true);
    EXPECT_LE(std::abs(time_left - date_left), 3) << time_left << " vs " << date_left;
    header.dispose_view();
}

}  // namespace
}  // namespace kestro
