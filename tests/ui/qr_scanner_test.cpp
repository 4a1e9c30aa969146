/*
 * Runs the QR scanner popup on a fake camera and checks that a readable code is delivered exactly
 * once, and that closing first delivers none. Each test sets a frame, opens the popup and runs the
 * event loop until the expected change appears. The popup destroys itself after closing, so the
 * tests hold it in a QPointer, which turns null at that moment, and do not delete it themselves.
 */
#include "ui/qr_scanner.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/util/utf8.h"
#include "fake_frame_source.h"
#include "log_capture.h"
#include "qr_image.h"
#include "qt_wait.h"
#include "ui/panels/camera_view.h"
#include "ui/widgets/preview_view.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;
using test::LogCapture;
using test::wait_ms;
using test::wait_until;

class ScannerTest : public ::testing::Test {
  protected:
    // Gives the popup the same fake camera the test feeds through set_frame().
    CameraOptions camera_options() { return test::fake_camera_options(camera); }
    std::shared_ptr<test::FakeCamera> camera = std::make_shared<test::FakeCamera>();
};

TEST_F(ScannerTest, DeliversTheFirstCodeOnceAndCloses) {
    // The code stays in front of the camera after it is read, so a scanner that did not stop would
    // report it again.
    camera->set_frame(test::camera_frame({test::qr_image("98765432,https://127.0.0.1:9443")}));
    std::vector<std::string> texts;
    QPointer<QRCodePopup> popup = new QRCodePopup(nullptr, test::ui_runtime(), camera_options());
    QObject::connect(popup, &QRCodePopup::code_read,
                     [&](const std::string& t) { texts.push_back(t); });
    EXPECT_EQ(popup->windowTitle(), "QR Code Scanner");
    EXPECT_EQ(popup->size(), QSize(600, 400));
    ASSERT_TRUE(wait_until([&] { return !texts.empty(); }));
    EXPECT_TRUE(wait_until([&] { return popup.isNull(); }));  // closed and gone
    // Lets a second signal still waiting in the queue arrive before the list is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(texts, (std::vector<std::string>{"98765432,https://127.0.0.1:9443"}));
}

TEST_F(ScannerTest, ClosingFirstMeansNoCode) {
    camera->set_frame(test::camera_frame({}));  // nothing to read yet
    int calls = 0;
    QPointer<QRCodePopup> popup = new QRCodePopup(nullptr, test::ui_runtime(), camera_options());
    QObject::connect(popup, &QRCodePopup::code_read, [&] { ++calls; });
    // An image in the preview shows that capture is running, so the close below is tested on a
    // live camera.
    ASSERT_TRUE(wait_until([&] { return popup->preview()->has_image(); }));
    // Created just before closing, so that the expected line can only come from then on.
    LogCapture log;
    popup->on_closing();
    EXPECT_TRUE(log.any_contains("info Camera Thread alive "));
    // A readable code appears only after closing. Events are processed for 400 ms, so a late
    // delivery would be counted.
    camera->set_frame(test::camera_frame({test::qr_image("12345678")}));
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 400)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(popup.isNull());
}

// Over the middle of the kiosk's window with a title and what to do; Escape
// and Close end it as its close request does: no code.
TEST_F(ScannerTest, CentredWithAnInstructionAndClosedByEscapeOrClose) {
    QWidget kiosk;
    // Placed away from the screen's corner, so that the popup is measured against this window's
    // own position.
    kiosk.setGeometry(40, 30, 1000, 600);
    kiosk.show();
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "Close");
        camera->set_frame(test::camera_frame({}));
        int calls = 0;
        QPointer<QRCodePopup> popup = new QRCodePopup(&kiosk, test::ui_runtime(), camera_options());
        QObject::connect(popup, &QRCodePopup::code_read, [&] { ++calls; });
        // Allows two pixels in all, as the centre of an even-sized rectangle is rounded.
        EXPECT_LE((popup->geometry().center() - kiosk.geometry().center()).manhattanLength(), 2);
        EXPECT_EQ(popup->instruction()->text(), "Hold the QR code up to the camera");
        ASSERT_TRUE(wait_until([&] { return popup->preview()->has_image(); }));
        // The picture sits between the instruction and the Close button.
        EXPECT_GE(popup->preview()->picture_rect().top(),
                  popup->instruction()->geometry().bottom());
        EXPECT_LE(popup->preview()->picture_rect().bottom(),
                  popup->close_button()->geometry().top());
        if (escape) {
            // It takes the keyboard when it opens.
            ASSERT_TRUE(QTest::qWaitForWindowActive(popup));
            QTest::keyClick(popup, Qt::Key_Escape);
        } else {
            popup->close_button()->click();
        }
        ASSERT_TRUE(wait_until([&] { return popup.isNull(); }));
        camera->set_frame(test::camera_frame({test::qr_image("12345678")}));
        // Gives a scanner that had not stopped time to read the new code and report it.
        wait_ms(300);
        EXPECT_EQ(calls, 0);
    }
}

TEST_F(ScannerTest, BinaryDataArrivesAsText) {
    // ZBar turns a byte-mode code that is not UTF-8 into text by its own
    // charset guess, so code_read() only ever carries valid UTF-8.
    camera->set_frame(test::camera_frame({test::qr_image(std::string("\xff\xfe bytes"))}));
    std::vector<std::string> texts;
    QPointer<QRCodePopup> popup = new QRCodePopup(nullptr, test::ui_runtime(), camera_options());
    QObject::connect(popup, &QRCodePopup::code_read,
                     [&](const std::string& t) { texts.push_back(t); });
    ASSERT_TRUE(wait_until([&] { return !texts.empty(); }));
    EXPECT_TRUE(is_valid_utf8(texts.front()));
    // Only the ASCII tail is compared, because what the first two bytes become depends on the
    // charset guess.
    EXPECT_NE(texts.front().find(" bytes"), std::string::npos);
}

}  // namespace
}  // namespace kestro
