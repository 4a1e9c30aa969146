#include "ui/app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/camera/camera_device.h"
#include "core/threading/exit_threads.h"
#include "fake_frame_source.h"
#include "log_capture.h"
#include "qt_wait.h"
#include "temp_dir.h"
#include "ui/confirm_dialog.h"
#include "ui/panels/main_panel.h"
#include "ui/panels/register_device.h"
#include "ui/panels/splash_panel.h"
#include "ui/qt_dispatcher.h"
#include "ui/style/paint_util.h"
#include "ui/widgets/toast.h"

namespace kestro {
namespace {

using test::LogCapture;
using test::TempDir;
using test::wait_ms;
using test::wait_until;

DeviceView registered_view() {
    return DeviceView::from_json(Json::parse(R"({
        "devicePassword": "pw", "deviceUsername": "user",
        "device": {"deviceCode": "D1", "peripherals": [{"peripheralCode": "P1", "peripheralType": "FACE"}]},
        "deviceSettings": []})"));
}

class AppTest : public ::testing::Test {
  protected:
    std::unique_ptr<Session> make_session(bool registered) {
        auto session = std::make_unique<Session>(
            Session::Options{dir.str(), std::make_shared<MemoryCredentialStore>()});
        if (registered) {
            // Nothing listens on port 1: every server call fails at once.
            session->update_session(registered_view(), false, "https://127.0.0.1:1", true);
        }
        return session;
    }
    std::unique_ptr<App> make_app(bool registered) {
        App::Options options;
        options.session = make_session(registered);
        options.api.timeouts = {2, 2};
        options.main_panel.camera.source_factory = test::fake_factory(camera);
        options.main_panel.camera.watch_usb = false;
        return std::make_unique<App>(std::move(options));
    }
    std::string session_file() const {
        std::ifstream in(dir.path() / SESSION_FILE);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    TempDir dir;
    std::shared_ptr<test::FakeCamera> camera = std::make_shared<test::FakeCamera>();
};

TEST_F(AppTest, WindowPropertiesAndSplashFirst) {
    auto app = make_app(false);
    EXPECT_EQ(app->windowTitle(), "Kestro Attend");
    EXPECT_EQ(app->size(), QSize(1000, 600));
    EXPECT_EQ(app->minimumSize(), QSize(800, 500));
    EXPECT_NE(app->splash_panel(), nullptr);
    EXPECT_EQ(app->centralWidget(), app->splash_panel());
    EXPECT_EQ(app->register_device_panel(), nullptr);
    EXPECT_EQ(app->main_panel(), nullptr);
}

TEST_F(AppTest, SplashHandsOverToTheScreenTheSessionCallsFor) {
    for (const bool registered : {false, true}) {
        auto app = make_app(registered);
        app->splash_exit();
        EXPECT_EQ(app->splash_panel(), nullptr);
        if (registered) {
            ASSERT_NE(app->main_panel(), nullptr);
            EXPECT_EQ(app->centralWidget(), app->main_panel());
            EXPECT_EQ(app->register_device_panel(), nullptr);
        } else {
            ASSERT_NE(app->register_device_panel(), nullptr);
            EXPECT_EQ(app->centralWidget(), app->register_device_panel());
            EXPECT_EQ(app->main_panel(), nullptr);
        }
    }
}

TEST_F(AppTest, SplashCallsBackOnceAfterItsTimeout) {
    QWidget parent;
    int calls = 0;
    new SplashPanel(&parent, [&] { ++calls; });
    wait_ms(SplashPanel::SPLASH_TIMEOUT - 300);
    EXPECT_EQ(calls, 0);
    wait_ms(600);
    EXPECT_EQ(calls, 1);
    wait_ms(200);
    EXPECT_EQ(calls, 1);
}

TEST_F(AppTest, CloseRequestAsksFirst) {
    auto app = make_app(false);
    LogCapture log;
    set_next_answer("No");
    EXPECT_FALSE(app->on_closing_main());
    EXPECT_TRUE(log.contains("debug Click 'Yes' to exit!"));
    set_next_answer(QString());  // dialog closed without a choice
    EXPECT_FALSE(app->on_closing_main());
    set_next_answer("Yes");
    EXPECT_TRUE(app->on_closing_main());
    EXPECT_TRUE(log.contains("info Closing App"));
    // A splash timer firing after the confirmed close builds no screen.
    app->splash_exit();
    EXPECT_EQ(app->register_device_panel(), nullptr);
}

TEST_F(AppTest, ReRegisterAnsweredNoChangesNothing) {
    auto app = make_app(true);
    app->splash_exit();
    const std::string before = session_file();
    LogCapture log;
    set_next_answer("No");
    app->re_register_request();
    EXPECT_TRUE(app->session().registered());
    EXPECT_NE(app->main_panel(), nullptr);
    EXPECT_EQ(session_file(), before);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(AppTest, ReRegisterWithServerUnreachableStillUnregisters) {
    auto app = make_app(true);
    app->splash_exit();
    LogCapture log;
    set_next_answer("Yes");
    app->re_register_request();
    EXPECT_TRUE(log.contains("warning Failed to  unregister!"));
    EXPECT_TRUE(log.contains("info Failed to connect to https://127.0.0.1:1"));
    EXPECT_TRUE(log.contains("info Disposing View"));
    EXPECT_TRUE(log.contains("info Forget View"));
    EXPECT_FALSE(app->session().registered());
    EXPECT_NE(session_file().find(R"("registered": false)"), std::string::npos);
    EXPECT_EQ(app->main_panel(), nullptr);
    ASSERT_NE(app->register_device_panel(), nullptr);
    EXPECT_EQ(app->centralWidget(), app->register_device_panel());
}

TEST_F(AppTest, RegistrationCallbackStoresSessionAndShowsAttendance) {
    auto app = make_app(false);
    app->splash_exit();
    app->register_device_callback(registered_view(), false, "https://srv:9443");
    EXPECT_TRUE(app->session().registered());
    EXPECT_EQ(app->session().server_url(), "https://srv:9443");
    EXPECT_NE(session_file().find(R"("server_url": "https://srv:9443")"), std::string::npos);
    EXPECT_NE(app->main_panel(), nullptr);
    EXPECT_EQ(app->register_device_panel(), nullptr);
}

TEST_F(AppTest, FocusMovesAreLogged) {
    auto app = make_app(false);
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    auto* first = new QLineEdit;
    auto* second = new QLineEdit;
    layout->addWidget(first);
    layout->addWidget(second);
    app->setCentralWidget(holder);
    app->show();
    app->activateWindow();
    QApplication::setActiveWindow(app.get());
    first->setFocus();
    wait_ms(50);
    LogCapture log;
    second->setFocus();
    wait_ms(50);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"debug Window focus False", "debug Window focus True"}));
    EXPECT_TRUE(app->focus_check().get());
}

TEST(Toast, HidesTwoSecondsAfterTheLatestWrite) {
    QWidget screen;
    screen.resize(400, 300);
    auto text = std::make_shared<ObservableText>();
    auto* toast = new Toast(&screen, text);
    screen.show();
    EXPECT_FALSE(toast->isVisible());
    text->set("Invalid Token!");
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->text(), "Invalid Token!");
    EXPECT_EQ(toast->geometry().center().y(), 240);  // 80 % of the height
    wait_ms(1200);
    text->set("Invalid Token!");  // the same text again restarts the clock
    wait_ms(1200);
    EXPECT_TRUE(toast->isVisible());
    wait_ms(1000);
    EXPECT_FALSE(toast->isVisible());
    EXPECT_FALSE(toast->hiding_pending());
}

TEST(Toast, WriteFromWorkerShowsIt) {
    QWidget screen;
    auto text = std::make_shared<ObservableText>();
    auto* toast = new Toast(&screen, text);
    screen.show();
    std::atomic<bool> done = false;
    std::thread worker([&] {
        text->set("from worker");
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->text(), "from worker");
}

TEST(Painting, GradientColumnsOnTheCanvas) {
    QImage image(2, 3, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    draw_gradient(nullptr, painter, 2, 3, "#FFFFFF", "#D7E1EC");
    painter.end();
    EXPECT_EQ(QColor(image.pixel(0, 1)).name(), "#ffffff");
    EXPECT_EQ(QColor(image.pixel(1, 1)).name(), "#ebf0f6");
    EXPECT_EQ(resolve_color("#0A3568"), (Rgb16{0x0A * 257, 0x35 * 257, 0x68 * 257}));
}

}  // namespace
}  // namespace kestro
