#include "ui/panels/camera_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "log_capture.h"
#include "portrait.h"
#include "qt_wait.h"
#include "screen_fixture.h"
#include "testing/https_server.h"
#include "ui/style/palette.h"
#include "ui/style/style.h"
#include "ui/widgets/preview_view.h"
#include "ui/widgets/progress_button.h"
#include "ui/widgets/toast.h"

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

// The camera side of the attendance screen, on its own, against the
// loopback server and a fake camera.

TEST_F(ScreenTest, CapturePanelOutcomes) {
    register_session();
    DataService service(session, options);
    const auto kiosk = make_kiosk(service);
    std::vector<std::pair<EventReport, std::optional<Bytes>>> results;
    std::vector<QImage> photos;
    CameraPreviewPanel panel(nullptr, *kiosk, camera_options(), guidance(false), speech());
    QObject::connect(&panel, &CameraPreviewPanel::event_recorded,
                     [&](const EventReport& r, const std::optional<Bytes>& t, const QImage& photo) {
                         results.emplace_back(r, t);
                         photos.push_back(photo);
                     });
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
    // The photo comes ready for the card, decoded by the attempt's worker.
    EXPECT_EQ(photos[0].size(), QSize(style::px(100), style::px(100)));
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

TEST_F(ScreenTest, DisablingTheCameraPeripheral) {
    register_session();
    DataService service(session, options);
    const auto kiosk = make_kiosk(service);
    CameraPreviewPanel panel(nullptr, *kiosk, camera_options());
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

TEST_F(ScreenTest, CaptureButtonIsRoundAndKeepsItsSizeWhenBusy) {
    register_session();
    DataService service(session, options);
    const auto kiosk = make_kiosk(service);
    CameraPreviewPanel panel(nullptr, *kiosk, camera_options());
    panel.resize(700, 450);
    panel.show();
    QPushButton* button = panel.capture_button()->button();
    ASSERT_TRUE(wait_until([&] { return button->height() > 50; }));
    const QSize idle = panel.capture_button()->size();
    const int idle_button = button->width();

    // The corner shows what is behind the button, not its fill or border.
    wait_ms(50);
    const QImage shot = panel.grab().toImage();
    const QPoint origin = button->mapTo(&panel, QPoint(0, 0));
    const QColor corner = shot.pixelColor(origin + QPoint(1, 1));
    const QColor fill = shot.pixelColor(origin + QPoint(button->width() / 2, 5));
    EXPECT_EQ(fill.rgb(), QColor(palette::PRIMARY_DEFAULT).rgb());
    EXPECT_NE(corner.rgb(), fill.rgb());
    EXPECT_NE(corner.rgb(), QColor(palette::PRIMARY_BORDER).rgb());

    // The focus ring stands out from the unfocused border by 3:1 or more,
    // and from the panel around it.
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const auto contrast = [&](const QColor& a, const QColor& b) {
        const double la = luminance(a);
        const double lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    const QPoint top_edge = origin + QPoint(button->width() / 2, 1);
    button->clearFocus();
    wait_ms(50);
    const QColor unfocused = panel.grab().toImage().pixelColor(top_edge);
    panel.activateWindow();
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(wait_until([&] { return button->hasFocus(); }));
    wait_ms(50);
    const QImage focused_shot = panel.grab().toImage();
    const QColor ring = focused_shot.pixelColor(top_edge);
    EXPECT_GE(contrast(ring, unfocused), 3.0)
        << ring.name().toStdString() << " against " << unfocused.name().toStdString();
    // Over the camera's picture, whatever its colour: the dark ring or the
    // light halo just outside it stands out from what was there before.
    const QPoint outside = top_edge - QPoint(0, style::focus_ring_width() / 2 + 2);
    const QColor around = shot.pixelColor(outside);
    const QColor halo = focused_shot.pixelColor(outside);
    EXPECT_GE(std::max(contrast(ring, around), contrast(halo, around)), 3.0)
        << around.name().toStdString();

    panel.capture_button_state().set(true);
    wait_ms(50);
    EXPECT_EQ(panel.capture_button()->size(), idle);
    EXPECT_EQ(button->width(), idle_button);
    panel.capture_button_state().set(false);
    panel.dispose_view();
}

}  // namespace
}  // namespace kestro
