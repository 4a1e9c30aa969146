#pragma once

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "core/config/preference.h"
#include "core/kiosk/kiosk_controller.h"
#include "fake_frame_source.h"
#include "qt_wait.h"
#include "server_fixture.h"
#include "ui/panels/camera_view.h"
#include "ui/panels/main_panel.h"
#include "ui/widgets/preview_view.h"

namespace kestro::test {

// A face event recorded as the check-in of "S1" (Ann Lee, E7).
inline constexpr const char* SUCCESS_EVENT =
    R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": {"eventLog": {"eventType": "CHECKIN", )"
    R"("eventTime": "2024-03-05 07:00:00", "eventTimeZone": 0, "eventId": 1, "person": {"systemId": "S1", )"
    R"("firstName": "Ann", "lastName": "Lee", "employeeCode": "E7", "modifiedAt": "2024-01-01 00:00:00"}}}})";

// The thumbnail reply of a plain green picture.
inline std::string thumbnail_reply() {
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    image.save(&buffer, "PNG");
    return R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": ")" +
           bytes.toBase64().toStdString() + "\"}";
}

// The attendance screen's parts against the loopback server, on a fake
// camera showing a plain frame.
class ScreenFixture : public ::testing::Test, protected ServerFixture {
  protected:
    ScreenFixture() { camera->frame = cv::Mat(480, 640, CV_8UC3, cv::Scalar(40, 80, 120)); }
    // A registered session whose device has one camera peripheral.
    void register_session(const std::string& settings = "[]",
                          const std::string& extra_device = "") {
        DeviceViewSpec spec;
        spec.settings = settings;
        spec.device_fields = extra_device;
        ServerFixture::register_session(make_device_view(spec));
    }
    CameraOptions camera_options() { return fake_camera_options(camera); }
    // Guidance and touchless capture as asked, whatever the environment says.
    GuidanceOptions guidance(bool on, bool auto_capture = false) {
        GuidanceOptions o;
        o.guidance = on;
        o.auto_capture = auto_capture;
        o.cascade = preference::face_cascade();
        return o;
    }
    // Silent: the texts that would be spoken go to `spoken`.
    SpeechOptions speech() {
        return {.speak = false,
                .on_verdict_text = [this](const std::string& text) { spoken.push_back(text); }};
    }
    std::vector<std::string> spoken;
    // The attendance screen on the fake camera, without guidance.
    MainPanelOptions main_options() {
        MainPanelOptions o;
        o.camera = camera_options();
        o.guidance = guidance(false);
        o.speech = speech();
        return o;
    }
    // A kiosk whose heartbeat finds no network.
    static KioskOptions kiosk_options() {
        KioskOptions o;
        o.heartbeat.probe = [] { return false; };
        return o;
    }
    // The kiosk over this session and `service`; it must outlive its screens.
    std::unique_ptr<KioskController> make_kiosk(DataService& service,
                                                KioskOptions o = kiosk_options()) {
        return std::make_unique<KioskController>(ui_runtime(), session, service, std::move(o));
    }

    // The attendance screen at 1000x600 with the keyboard focus and its first
    // frame shown, of the fixture's `shown_kiosk`.
    std::unique_ptr<MainPanel> keyboard_screen(DataService& service) {
        shown_kiosk = make_kiosk(service);
        auto screen = std::make_unique<MainPanel>(nullptr, *shown_kiosk, main_options());
        screen->resize(1000, 600);
        screen->show();
        screen->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(screen.get()));
        EXPECT_TRUE(wait_until([&] { return screen->camera_view()->preview()->has_image(); }));
        return screen;
    }

    std::shared_ptr<FakeCamera> camera = std::make_shared<FakeCamera>();
    std::unique_ptr<KioskController> shown_kiosk;
};

}  // namespace kestro::test
