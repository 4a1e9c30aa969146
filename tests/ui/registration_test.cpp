/*
 * Covers device registration from the token rule and the error texts up to the whole screen. The
 * scanner tests feed QRCodePopup from a fake camera and collect codes through the callback given
 * to its constructor. The screen tests run RegisterDevicePanel against a local HTTPS server: a
 * typed or scanned token leads to the address view, which sends a token request and then a device
 * registration, and the outcome arrives as a registered or failed signal. These results need a
 * running event loop, hence the waits between an action and its check.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "core/camera/qr_decoder.h"
#include "core/state/session.h"
#include "core/util/utf8.h"
#include "fake_frame_source.h"
#include "testing/https_server.h"
#include "log_capture.h"
#include "qr_image.h"
#include "qt_wait.h"
#include "temp_dir.h"
#include "ui/panels/camera_view.h"
#include "ui/panels/register_device.h"
#include "ui/panels/token_window.h"
#include "ui/panels/url_window.h"
#include "ui/qr_scanner.h"
#include "ui/widgets/preview_view.h"
#include "ui/widgets/toast.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;
using test::HttpsServer;
using test::LogCapture;
using test::Reply;
using test::TempDir;
using test::wait_ms;
using test::wait_until;

TEST(TokenRule, EightOrMoreNumericCharacters) {
    struct Case {
        QString text;
        bool ok;
    };
    // What counts is eight characters that are numeric in the Unicode sense, not ASCII digits:
    // Arabic-Indic digits pass, and so does a fraction sign as the eighth character. A space, sign
    // or point refuses the token even when enough digits surround it, as in "1234 5678".
    for (const auto& c :
         {Case{"1234567", false}, Case{"12345678", true}, Case{"123456789012", true},
          Case{"1234567a", false}, Case{"1234 5678", false}, Case{"-12345678", false},
          Case{"1234.5678", false}, Case{QString::fromUtf8("١٢٣٤٥٦٧٨"), true},
          Case{QString::fromUtf8("1234567½"), true}, Case{"", false}}) {
        EXPECT_EQ(token_acceptable(c.text), c.ok) << c.text.toStdString();
    }
}

TEST(RegistrationMessages, EachFailureInTheOperatorsWords) {
    // The rows are written out by hand, so a value added to RegistrationError is checked here once
    // it gets a row of its own.
    const std::pair<RegistrationError, const char*> cases[] = {
        {RegistrationError::invalid_url, "Invalid URL!"},
        {RegistrationError::timeout, "Connection timeout!"},
        {RegistrationError::cannot_connect, "Cannot connect to server!"},
        {RegistrationError::invalid_token, "Invalid Token!"},
        {RegistrationError::invalid_device, "Invalid Device!"},
        {RegistrationError::failed, "Failed to register!"},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(registration_error_message(error).toStdString(), text);
}

class ScannerTest : public ::testing::Test {
  protected:
    // The factory makes the popup read from the fixture's fake camera, and with watch_usb off the
    // devices of the machine running the test play no part.
    CameraOptions camera_options() {
        CameraOptions o;
        o.source_factory = test::fake_factory(camera);
        o.watch_usb = false;
        return o;
    }
    std::shared_ptr<test::FakeCamera> camera = std::make_shared<test::FakeCamera>();
};

TEST_F(ScannerTest, DeliversTheFirstCodeOnceAndCloses) {
    camera->set_frame(test::camera_frame({test::qr_image("98765432,https://127.0.0.1:9443")}));
    std::vector<std::string> texts;
    // The callback writes to a local of the test, so the popup has to be gone before the test
    // returns; the wait for null below sees to that.
    QPointer<QRCodePopup> popup = new QRCodePopup(
        nullptr, [&](const std::string& t) { texts.push_back(t); }, camera_options());
    EXPECT_EQ(popup->windowTitle(), "QR Code Scanner");
    EXPECT_EQ(popup->size(), QSize(600, 400));
    ASSERT_TRUE(wait_until([&] { return !texts.empty(); }));
    EXPECT_TRUE(wait_until([&] { return popup.isNull(); }));  // closed and gone
    // Gives a second, already queued callback the chance to run, so that the one-element
    // comparison proves a single delivery.
    QCoreApplication::processEvents();
    EXPECT_EQ(texts, (std::vector<std::string>{"98765432,https://127.0.0.1:9443"}));
}

TEST_F(ScannerTest, ClosingFirstMeansNoCallback) {
    camera->set_frame(test::camera_frame({}));  // nothing to read yet
    int calls = 0;
    QPointer<QRCodePopup> popup = new QRCodePopup(
        nullptr, [&](const std::string&) { ++calls; }, camera_options());
    // Closing is tested on a scanner that is known to be running, not on one still starting up.
    ASSERT_TRUE(wait_until([&] { return popup->preview()->has_image(); }));
    LogCapture log;
    popup->on_closing();
    EXPECT_TRUE(log.any_contains("info Camera Thread alive "));
    camera->set_frame(test::camera_frame({test::qr_image("12345678")}));
    QElapsedTimer timer;
    timer.start();
    // Keeps delivering events for 400 ms with a readable code in front of the camera; a callback
    // that outlived the closing would be counted now.
    while (timer.elapsed() < 400)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(popup.isNull());
}

// Over the middle of the kiosk's window with a title and what to do; Escape
// and Close end it as its close request does: no callback.
TEST_F(ScannerTest, CentredWithAnInstructionAndClosedByEscapeOrClose) {
    QWidget kiosk;
    kiosk.setGeometry(40, 30, 1000, 600);
    kiosk.show();
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "Close");
        // Takes away the readable code that the Escape round leaves in the shared camera, which
        // the Close round could otherwise read at once.
        camera->set_frame(test::camera_frame({}));
        int calls = 0;
        QPointer<QRCodePopup> popup = new QRCodePopup(
            &kiosk, [&](const std::string&) { ++calls; }, camera_options());
        // Whole-pixel rounding of the two centres may differ slightly, so up to two pixels in
        // total are tolerated.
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
        // Long enough for a scanner still at work to read the new code and report it.
        wait_ms(300);
        EXPECT_EQ(calls, 0);
    }
}

TEST_F(ScannerTest, BinaryDataArrivesAsText) {
    // ZBar turns a byte-mode code that is not UTF-8 into text by its own
    // charset guess, so the callback only ever sees valid UTF-8.
    camera->set_frame(test::camera_frame({test::qr_image(std::string("\xff\xfe bytes"))}));
    std::vector<std::string> texts;
    QPointer<QRCodePopup> popup = new QRCodePopup(
        nullptr, [&](const std::string& t) { texts.push_back(t); }, camera_options());
    ASSERT_TRUE(wait_until([&] { return !texts.empty(); }));
    // The two leading bytes are invalid in UTF-8 and get replaced by whatever the guess yields, so
    // the test asks for valid text and the unchanged ASCII part, not for an exact string.
    EXPECT_TRUE(is_valid_utf8(texts.front()));
    EXPECT_NE(texts.front().find(" bytes"), std::string::npos);
}

// Fixture for the whole screen, with a server whose scripted replies make a registration succeed
// unless a test changes them. It builds on ScannerTest because the screen needs camera options for
// its own scanner.
class RegistrationScreenTest : public ScannerTest {
  protected:
    RegistrationScreenTest()
        : pki(test::make_test_pki(dir.str())),
          server(pki),
          session(
              Session::Options{dir.str() + "/data", std::make_shared<MemoryCredentialStore>()}) {
        // Two seconds keep a failing exchange short, yet leave room for the 800 ms reply used
        // further down; a limit below that delay would turn the slow exchange into a timeout.
        options.exchange.connect_timeout_s = 2;
        options.exchange.read_timeout_s = 2;
        // The server's certificate comes from the test PKI, so the exchange needs that CA file to
        // accept the connection.
        options.exchange.extra_ca_file = pki.ca_file;
        options.camera = camera_options();
        // The exchange makes two requests in this order: the token first, then the device
        // registration.
        server.script("POST", "/oauth/token", Reply::json(200, R"({"access_token": "r"})"));
        server.script(
            "POST", "/api/device/v5",
            Reply::json(
                200,
                R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": )"
                R"({"device": {"deviceCode": "X", "peripherals": []}, "deviceSettings": []}})"));
    }
    // Connects before the panel is shown, so no registration can be missed. The panel must really
    // be shown, since isVisible() on its toast and progress bars is false while a parent is
    // hidden.
    std::unique_ptr<RegisterDevicePanel> make_panel() {
        auto panel = std::make_unique<RegisterDevicePanel>(nullptr, options);
        QObject::connect(
            panel.get(), &RegisterDevicePanel::registered,
            [this](const DeviceView&, const std::string& url) { registrations.push_back(url); });
        panel->resize(1000, 600);
        panel->show();
        return panel;
    }

    // Members are built in this order and destroyed in reverse: the PKI writes into dir and the
    // server takes the PKI, so dir has to come first and go last. The recorded URLs live here and
    // not in the panel, so they can still be read after the panel is destroyed.
    TempDir dir;
    test::Pki pki;
    HttpsServer server;
    Session session;
    RegistrationScreenOptions options;
    std::vector<std::string> registrations;
};

TEST_F(RegistrationScreenTest, TypedTokenThenTypedUrlRegisters) {
    auto panel = make_panel();
    TokenWindow* tokens = panel->token_window();
    ASSERT_NE(tokens, nullptr);
    // There is no Back button at all until the address view has been opened for the first time.
    EXPECT_EQ(panel->btn_back(), nullptr);
    EXPECT_FALSE(tokens->btn_continue()->isEnabled());
    // Seven digits are one short of the rule, eight are enough: Continue follows the text as it
    // changes.
    tokens->entry_token()->setText("1234567");
    EXPECT_FALSE(tokens->btn_continue()->isEnabled());
    tokens->entry_token()->setText("12345678");
    EXPECT_TRUE(tokens->btn_continue()->isEnabled());
    tokens->btn_continue()->click();
    URLWindow* urls = panel->url_window();
    ASSERT_NE(urls, nullptr);
    ASSERT_NE(panel->btn_back(), nullptr);
    EXPECT_TRUE(urls->entry_hostname()->text().isEmpty());
    EXPECT_TRUE(server.requests().empty());  // nothing starts by itself

    urls->entry_hostname()->setText(QString::fromStdString(server.url()));
    urls->progress_register()->click();
    ASSERT_TRUE(wait_until([&] { return !registrations.empty(); }));
    EXPECT_EQ(registrations.front(), server.url());
    // The token is sent as both user name and password.
    EXPECT_EQ(server.requests().at(0).query,
              "grant_type=password&username=12345678&password=12345678");
}

TEST_F(RegistrationScreenTest, FailureShowsAToastAndTheScreenStays) {
    auto panel = make_panel();
    // The spy has to be in place before the click, or it could miss the signal.
    QSignalSpy failures(panel.get(), &RegisterDevicePanel::failed);
    panel->token_window()->entry_token()->setText("12345678");
    panel->token_window()->btn_continue()->click();
    // The address has no scheme, so it is refused as an invalid URL and not reported as a server
    // that cannot be reached.
    panel->url_window()->entry_hostname()->setText("srv:9443");
    panel->url_window()->progress_register()->click();
    ASSERT_TRUE(wait_until([&] { return panel->toast()->isVisible(); }));
    EXPECT_EQ(panel->toast()->text(), "Invalid URL!");
    // Read without a further wait: failed must have been emitted by the time the toast is visible.
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures.at(0).at(0).value<RegistrationError>(), RegistrationError::invalid_url);
    EXPECT_NE(panel->url_window(), nullptr);
    EXPECT_TRUE(registrations.empty());
}

TEST_F(RegistrationScreenTest, ScannedTokenAndUrlStartAtOnceAndOnlyTheFirstSuccessCounts) {
    auto panel = make_panel();
    // A scanned text is split at the comma into token and address. With both present the exchange
    // starts without a click.
    panel->token_window()->qr_code_callback("87654321," + server.url());
    URLWindow* urls = panel->url_window();
    ASSERT_NE(urls, nullptr);
    EXPECT_EQ(urls->entry_hostname()->text().toStdString(), server.url());
    urls->progress_register()->click();  // a second attempt at once
    // Two exchanges of two requests each make four, so this proves that the click started a second
    // one beside the first.
    ASSERT_TRUE(server.wait_for_requests(4, 5000));
    ASSERT_TRUE(wait_until([&] { return !registrations.empty(); }));
    QElapsedTimer timer;
    timer.start();
    // Leaves time for the second success to come in; without it the count of one could just mean
    // that the check was early.
    while (timer.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(registrations.size(), 1u);
    EXPECT_EQ(server.requests().at(0).query,
              "grant_type=password&username=87654321&password=87654321");
}

// The exchange belongs to the screen, not to the address view: Back while it
// runs keeps the registration; leaving the screen drops it.
TEST_F(RegistrationScreenTest, BackDuringASlowExchangeStillRegisters) {
    Reply slow = Reply::json(
        200, R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": )"
             R"({"device": {"deviceCode": "X", "peripherals": []}, "deviceSettings": []}})");
    // Holds the second reply back long enough to press Back or close the screen while the exchange
    // is still running.
    slow.delay_ms = 800;
    server.script("POST", "/api/device/v5", slow);

    auto panel = make_panel();
    panel->token_window()->qr_code_callback("87654321," + server.url());
    // Waiting for the second request places the Back press inside the 800 ms in which its reply is
    // pending.
    ASSERT_TRUE(server.wait_for_requests(2, 5000));  // token, then the device registration
    panel->back_press();
    ASSERT_NE(panel->token_window(), nullptr);
    ASSERT_TRUE(wait_until([&] { return !registrations.empty(); }));
    EXPECT_EQ(registrations.front(), server.url());

    // The same exchange, the screen closed meanwhile: nothing arrives.
    registrations.clear();
    // Without clearing, the two requests of the first half would satisfy the next wait at once,
    // and the screen would be closed too early in the exchange.
    server.clear_requests();
    panel = make_panel();
    panel->token_window()->qr_code_callback("87654321," + server.url());
    ASSERT_TRUE(server.wait_for_requests(2, 5000));
    // Destroys the panel while the reply is still pending.
    panel.reset();
    // Must be longer than the 800 ms delay, so that the reply has had its chance to arrive when
    // the list is checked.
    wait_ms(1200);
    EXPECT_TRUE(registrations.empty());
}

TEST_F(RegistrationScreenTest, ScanWithoutUrlAndBack) {
    auto panel = make_panel();
    // Leaves a half-typed token in the entry, so the checks after Back can show that neither it
    // nor the scanned one returns.
    panel->token_window()->entry_token()->setText("1234");
    panel->token_window()->qr_code_callback("");  // empty: nothing
    ASSERT_NE(panel->token_window(), nullptr);
    // Without a comma the whole text is the token and the address stays empty, so the operator has
    // to supply it.
    panel->token_window()->qr_code_callback("55554444");
    ASSERT_NE(panel->url_window(), nullptr);
    EXPECT_EQ(panel->token(), "55554444");
    EXPECT_TRUE(panel->url_window()->entry_hostname()->text().isEmpty());
    panel->back_press();
    ASSERT_NE(panel->token_window(), nullptr);
    // Back forgets the token and the address, not just the view: token() holds no value again, and
    // the new entry is empty with Continue disabled.
    EXPECT_FALSE(panel->token());
    EXPECT_TRUE(panel->url().empty());
    EXPECT_TRUE(panel->token_window()->entry_token()->text().isEmpty());
    EXPECT_FALSE(panel->token_window()->btn_continue()->isEnabled());
    // Once created, the Back button stays and is hidden on the token view, unlike the null pointer
    // of a fresh panel.
    EXPECT_FALSE(panel->btn_back()->isVisible());
}

// What a screen reader says of the fields and the Back arrow: their names, as
// the eye reads them.
TEST_F(RegistrationScreenTest, FieldsAndBackHaveAccessibleNames) {
    const auto name = [](QWidget* widget) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        // A widget without an accessible interface yields a readable mismatch here instead of a
        // null dereference.
        return face != nullptr ? face->text(QAccessible::Name) : QString("<none>");
    };
    auto panel = make_panel();
    EXPECT_EQ(name(panel->token_window()->entry_token()), "Token");
    // The hostname field and the Back button exist only after the move to the address view, so
    // they are checked after this scan.
    panel->token_window()->qr_code_callback("55554444");
    ASSERT_NE(panel->url_window(), nullptr);
    EXPECT_EQ(name(panel->url_window()->entry_hostname()), "Hostname");
    EXPECT_EQ(name(panel->btn_back()), "Back");
}

TEST_F(RegistrationScreenTest, SearchFillsTheEntry) {
    // A loopback responder answering with this server's port.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in addr is still zero, so the system picks a free one; getsockname then writes it
    // back into addr for the search options below.
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    std::thread responder([fd, port = server.port()] {
        char buf[64];
        sockaddr_in from{};
        socklen_t from_len = sizeof from;
        if (recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &from_len) > 0) {
            const std::string reply = "Kestro5_" + std::to_string(port);
            sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), from_len);
        }
    });
    // The options are handed over when the panel is constructed, so the search has to be pointed
    // at the responder before make_panel().
    options.discovery.address = "127.0.0.1";
    // getsockname returns the port in network byte order, while the option takes the plain number.
    options.discovery.port = ntohs(addr.sin_port);
    options.discovery.receive_timeout_s = 0.3;
    auto panel = make_panel();
    panel->token_window()->qr_code_callback("12345678");
    URLWindow* urls = panel->url_window();
    urls->btn_host_search()->click();
    // The click returns while the search is still running, which is why the locked state can be
    // seen here. Button and entry are disabled so that no second search or typed address collides
    // with the result.
    EXPECT_FALSE(urls->btn_host_search()->isEnabled());
    EXPECT_FALSE(urls->entry_hostname()->isEnabled());
    EXPECT_TRUE(urls->progress_search()->isVisible());
    // The button coming back marks the end of the search; the entry must already be filled by
    // then.
    ASSERT_TRUE(wait_until([&] { return urls->btn_host_search()->isEnabled(); }));
    EXPECT_EQ(urls->entry_hostname()->text().toStdString(),
              "https://127.0.0.1:" + std::to_string(server.port()));
    EXPECT_FALSE(urls->progress_search()->isVisible());
    // The thread uses the socket, so it has to finish before the socket is closed.
    responder.join();
    ::close(fd);
}

}  // namespace
}  // namespace kestro
