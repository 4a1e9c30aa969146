#pragma once

#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "core/config/preference.h"
#include "fake_frame_source.h"
#include "qt_wait.h"
#include "server_fixture.h"
#include "ui/panels/camera_view.h"
#include "ui/panels/main_panel.h"
#include "ui/widgets/preview_view.h"

namespace kestro::test {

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
    // The attendance screen on the fake camera, without guidance, with a
    // heartbeat that finds no network and is not waited for.
    MainPanelOptions main_options() {
        MainPanelOptions o;
        o.camera = camera_options();
        o.guidance = guidance(false);
        o.speech = speech();
        o.heartbeat.probe = [] { return false; };
        o.heartbeat_waits_at_exit = false;
        return o;
    }

    // The attendance screen at 1000x600 with the keyboard focus and its first
    // frame shown.
    std::unique_ptr<MainPanel> keyboard_screen(DataService& service) {
        auto screen = std::make_unique<MainPanel>(nullptr, session, service, main_options());
        screen->resize(1000, 600);
        screen->show();
        screen->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(screen.get()));
        EXPECT_TRUE(wait_until([&] { return screen->camera_view()->preview()->has_image(); }));
        return screen;
    }

    std::shared_ptr<FakeCamera> camera = std::make_shared<FakeCamera>();
};

}  // namespace kestro::test
