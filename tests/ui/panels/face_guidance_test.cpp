#include "ui/panels/face_guidance.h"

#include <gtest/gtest.h>

#include <QTest>

#include "log_capture.h"
#include "portrait.h"
#include "qt_wait.h"
#include "screen_fixture.h"
#include "testing/https_server.h"
#include "ui/panels/camera_view.h"
#include "ui/widgets/preview_view.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;
using test::LogCapture;
using test::Reply;
using test::SUCCESS_EVENT;
using test::thumbnail_reply;
using test::wait_ms;
using test::wait_until;
using ScreenTest = test::ScreenFixture;

// Face guidance and touchless capture as the camera side of the attendance
// screen shows them, on real portrait pictures.

TEST_F(ScreenTest, GuidanceOutlinesTheFaceAndSaysWhatToDo) {
    register_session();
    DataService service(session, options);
    const auto kiosk = make_kiosk(service);
    camera->set_frame(test::portrait_frame());
    CameraPreviewPanel panel(nullptr, *kiosk, camera_options(), guidance(true), speech());
    panel.resize(800, 600);
    panel.show();
    ASSERT_NE(panel.face_analyser(), nullptr);
    // Shown with the first analysed frame. The picture takes the whole
    // panel; the line lies over its top edge, centred, clear of the face.
    ASSERT_TRUE(wait_until([&] { return panel.guidance_label()->isVisible(); }));
    ASSERT_TRUE(wait_until([&] { return panel.preview()->has_image(); }));
    test::process_events();
    const QRect picture = panel.preview()->picture_rect();
    const QRect line = panel.guidance_label()->geometry();
    EXPECT_EQ(line.top(), picture.top());
    EXPECT_NEAR(line.center().x(), picture.center().x(), 1);
    EXPECT_LT(line.width(), picture.width());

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
    const auto kiosk = make_kiosk(service);
    camera->set_frame(test::portrait_frame());
    camera->fail_after = 0;  // no camera at all
    auto panel = std::make_unique<CameraPreviewPanel>(nullptr, *kiosk, camera_options(),
                                                      guidance(true), speech());
    panel->resize(800, 600);
    panel->show();
    ASSERT_TRUE(
        wait_until([&] { return panel->preview_label_var().get() == "Camera not available!"; }));
    wait_ms(600);
    EXPECT_TRUE(panel->guidance_label()->isHidden());
    panel.reset();

    camera->fail_after = -1;
    CameraPreviewPanel live(nullptr, *kiosk, camera_options(), guidance(true), speech());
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
    const auto kiosk = make_kiosk(service);
    auto settings = guidance(true, /*auto_capture=*/true);
    settings.cascade = "/nonexistent/haarcascade.xml";
    LogCapture log;
    CameraPreviewPanel panel(nullptr, *kiosk, camera_options(), settings, speech());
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
        const auto kiosk = make_kiosk(service);
        int events = 0;
        camera->set_frame(test::faceless_frame());
        auto touch_now = AutoCaptureRule::Clock::now();
        auto guidance_options = guidance(guidance_on, auto_env);
        guidance_options.clocks.steady = [&touch_now] { return touch_now; };
        guidance_options.analysis_rate = 20;  // as often as the camera gives frames
        CameraPreviewPanel panel(nullptr, *kiosk, camera_options(), guidance_options, speech());
        QObject::connect(&panel, &CameraPreviewPanel::event_recorded, [&] { ++events; });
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
        // Held good for 0.5 s, not a moment less.
        touch_now += 499ms;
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
        touch_now += 500ms;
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

// A touchless punch that may have been recorded (a proxy's 502) is set
// aside for the operator: the person who stays is not captured again by
// itself, however long they stay and whatever the line says meanwhile. One
// the server refused is tried again once they have moved.
TEST_F(ScreenTest, TouchlessNeverRetriesAPunchThatMayHaveBeenRecorded) {
    constexpr const char* EVENT_PATH = "/api/device/v5/registerevent";
    for (const bool unconfirmed : {true, false}) {
        SCOPED_TRACE(unconfirmed ? "a proxy's 502" : "refused");
        server.clear_requests();
        server.clear_script();  // a last reply stays for later requests
        server.script("POST", "/oauth/token", Reply::json(200, test::TOKEN_REPLY));
        server.script("POST", EVENT_PATH,
                      unconfirmed ? Reply::proxy_page(502)
                                  : Reply::json(200, R"({"statusDescription": "",)"
                                                     R"( "statusCode": "NO_MATCH_FOUND",)"
                                                     R"( "returnValue": null})"));
        server.script("POST", EVENT_PATH, Reply::json(200, SUCCESS_EVENT));
        register_session();
        DataService service(session, options);
        const auto kiosk = make_kiosk(service);
        auto touch_now = AutoCaptureRule::Clock::now();
        auto settings = guidance(true, /*auto_capture=*/true);
        settings.clocks.steady = [&touch_now] { return touch_now; };
        settings.analysis_rate = 20;
        settings.deciding_rate = 20;
        camera->set_frame(test::portrait_frame());
        CameraPreviewPanel panel(nullptr, *kiosk, camera_options(), settings, speech());
        panel.resize(800, 600);
        panel.show();
        int taken = 0;
        std::optional<FaceVerdict> last;
        QObject::connect(panel.face_guidance(), &FaceGuidance::analysed,
                         [&](const FaceAnalysis& analysis) {
                             last = analysis.verdict;
                             ++taken;
                         });
        const auto analyses = [&](int n) {
            const int seen = taken;
            EXPECT_TRUE(wait_until([&] { return taken >= seen + n; }));
        };
        ASSERT_TRUE(wait_until([&] { return last == FaceVerdict::good; }));
        touch_now += 600ms;
        ASSERT_TRUE(wait_until([&] { return requests_to(EVENT_PATH) == 1; }, 5000));
        ASSERT_TRUE(wait_until([&] { return !panel.capture_running(); }));
        // Past the retry time, another verdict (nobody in view), then good again.
        touch_now += 11000ms;
        camera->set_frame(test::faceless_frame());
        analyses(3);
        camera->set_frame(test::portrait_frame());
        ASSERT_TRUE(wait_until([&] { return last == FaceVerdict::good; }));
        touch_now += 600ms;
        analyses(3);
        touch_now += 600ms;
        analyses(3);
        if (unconfirmed) {
            EXPECT_EQ(requests_to(EVENT_PATH), 1u);
        } else {
            EXPECT_TRUE(wait_until([&] { return requests_to(EVENT_PATH) == 2; }, 5000));
        }
        ASSERT_TRUE(wait_until([&] { return !panel.capture_running(); }));
        panel.dispose_view();
    }
}

}  // namespace
}  // namespace kestro
