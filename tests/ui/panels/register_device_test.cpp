/*
 * Drives the device registration panel against a local HTTPS server with scripted replies, and
 * checks both what the operator sees and what the server receives. The fixture owns the server,
 * the options and the desks; a test adjusts options first and calls make_panel() after, because
 * the desk and the panel are built from them at that moment. Input enters through the token
 * window, typed or through the scan callback, and then through the URL window. Results come back
 * as the panel's signals, its toast and its status line. Exchanges run asynchronously, so outcomes
 * are awaited with wait_until() before they are checked.
 */
#include "ui/panels/register_device.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>

#include <thread>

#include "core/state/session.h"
#include "fake_frame_source.h"
#include "manual_clocks.h"
#include "plain_labels.h"
#include "qt_wait.h"
#include "temp_dir.h"
#include "testing/https_server.h"
#include "ui/panels/token_window.h"
#include "ui/panels/url_window.h"
#include "ui/qr_scanner.h"
#include "ui/widgets/progress_button.h"
#include "ui/widgets/toast.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;
using test::HttpsServer;
using test::Reply;
using test::TempDir;
using test::wait_ms;
using test::wait_until;

// The rule counts characters, not bytes, and takes numeric characters beyond ASCII: the
// Arabic-Indic row has eight characters in sixteen UTF-8 bytes, and "1234567½" passes as seven
// digits plus one numeric fraction. A space, sign or dot spoils the token even when enough digits
// remain, as in "1234 5678".
TEST(TokenRule, EightOrMoreNumericCharacters) {
    struct Case {
        QString text;
        bool ok;
    };
    for (const auto& c :
         {Case{"1234567", false}, Case{"12345678", true}, Case{"123456789012", true},
          Case{"1234567a", false}, Case{"1234 5678", false}, Case{"-12345678", false},
          Case{"1234.5678", false}, Case{QString::fromUtf8("١٢٣٤٥٦٧٨"), true},
          Case{QString::fromUtf8("1234567½"), true}, Case{"", false}}) {
        EXPECT_EQ(token_acceptable(c.text), c.ok) << c.text.toStdString();
    }
}

// Pins the exact wording. The panel tests below expect two of these texts, for invalid_url and
// invalid_token, in the toast.
TEST(RegistrationMessages, EachFailureInTheOperatorsWords) {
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

// Members are initialised in declaration order: the directory before the keys made in it, and the
// keys before the server that uses them. Destruction runs the other way, so the desks go before
// the server and the directory. Panels are locals of each test and are gone before any of these
// members.
class RegistrationScreenTest : public ::testing::Test {
  protected:
    RegistrationScreenTest()
        : pki(test::make_test_pki(dir.str())),
          server(pki),
          session(
              Session::Options{dir.str() + "/data", std::make_shared<MemoryCredentialStore>()}) {
        // Both limits must stay above the longest delay scripted here, 800 ms, or the
        // slow-exchange tests would end in a timeout instead of a registration.
        desk_options.exchange.connect_timeout = 2s;
        desk_options.exchange.read_timeout = 2s;
        // The server is built from the same key material, so its CA file has to be given to the
        // client for the certificate check to accept it.
        desk_options.exchange.extra_ca_file = pki.ca_file;
        options.camera = camera_options();
        // By default both steps of the exchange succeed, first the token and then the device. A
        // test scripts only the replies that should differ.
        server.script("POST", "/oauth/token", Reply::json(200, R"({"access_token": "r"})"));
        server.script(
            "POST", "/api/device/v5",
            Reply::json(
                200,
                R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": )"
                R"({"device": {"deviceCode": "X", "peripherals": []}, "deviceSettings": []}})"));
    }
    // Builds a desk and a shown panel from the current options. Each registered signal appends its
    // URL to registrations, so the size of that vector is the number of successful registrations
    // seen.
    std::unique_ptr<RegisterDevicePanel> make_panel() {
        // A desk of its own, as each kiosk has, outliving its screen.
        desks.push_back(std::make_unique<RegistrationDesk>(test::ui_runtime(), desk_options));
        auto panel = std::make_unique<RegisterDevicePanel>(nullptr, *desks.back(), options);
        QObject::connect(
            panel.get(), &RegisterDevicePanel::registered,
            [this](const DeviceView&, const std::string& url) { registrations.push_back(url); });
        panel->resize(1000, 600);
        // A child widget reports isVisible() only when its window is shown, and many checks below
        // rely on that.
        panel->show();
        return panel;
    }

    CameraOptions camera_options() { return test::fake_camera_options(camera); }
    std::shared_ptr<test::FakeCamera> camera = std::make_shared<test::FakeCamera>();
    TempDir dir;
    test::Pki pki;
    HttpsServer server;
    Session session;
    RegistrationScreenOptions options;
    RegistrationDeskOptions desk_options;
    // Held by pointer so that a desk keeps its address when the vector grows.
    // BackDuringASlowExchangeStillRegisters makes a second panel while the first still refers to
    // its own desk.
    std::vector<std::unique_ptr<RegistrationDesk>> desks;
    std::vector<std::string> registrations;
};

// The QR scanner opens under the screen's heading, which stays readable,
// and within the window, at every size a kiosk may have.
TEST_F(RegistrationScreenTest, TheScannerLeavesTheHeadingInSight) {
    for (const QSize size : {QSize(800, 500), QSize(1000, 600), QSize(1920, 1080)}) {
        auto panel = make_panel();
        // Geometry is read right after this, so pending events are processed first to let the
        // layout settle at the new size.
        panel->setGeometry(QRect(QPoint(0, 0), size));
        test::process_events();
        auto* heading = panel->findChild<QWidget*>("RegisterHeading");
        ASSERT_NE(heading, nullptr);
        // A screen reader lists it as a heading.
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(heading);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->role(), QAccessible::Heading);
        EXPECT_EQ(read->text(QAccessible::Name), "Register device");
        panel->token_window()->btn_scan()->click();
        QPointer<QRCodePopup> popup = panel->findChild<QRCodePopup*>();
        ASSERT_FALSE(popup.isNull());
        // The popup's geometry is in screen coordinates, so the heading is mapped to them too.
        // QRect::bottom() is the last row inside the rectangle; a popup top greater than it
        // therefore starts below the heading without sharing a row.
        const QRect title(heading->mapToGlobal(QPoint(0, 0)), heading->size());
        EXPECT_GT(popup->geometry().top(), title.bottom()) << size.width();
        EXPECT_TRUE(panel->geometry().contains(popup->geometry())) << size.width();
        popup->close_button()->click();
        // The QPointer turns null when the popup is destroyed. Waiting for that keeps one size's
        // popup from living into the next round.
        ASSERT_TRUE(wait_until([&] { return popup.isNull(); }));
    }
}

// Walks the typed path: seven digits keep Continue disabled, the eighth enables it, and pressing
// it replaces the token window with the URL window.
TEST_F(RegistrationScreenTest, TypedTokenThenTypedUrlRegisters) {
    auto panel = make_panel();
    TokenWindow* tokens = panel->token_window();
    ASSERT_NE(tokens, nullptr);
    // There is no Back button at all until the address view has been opened. After a return to the
    // token view it exists but is hidden, as ScanWithoutUrlAndBack checks.
    EXPECT_EQ(panel->btn_back(), nullptr);
    EXPECT_FALSE(tokens->btn_continue()->isEnabled());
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
    EXPECT_GT(test::expect_plain_labels(*panel), 2);

    urls->entry_hostname()->setText(QString::fromStdString(server.url()));
    urls->progress_register()->click();
    ASSERT_TRUE(wait_until([&] { return !registrations.empty(); }));
    EXPECT_EQ(registrations.front(), server.url());
    // The token request comes first and carries the same token as both user name and password.
    EXPECT_EQ(server.requests().at(0).query,
              "grant_type=password&username=12345678&password=12345678");
}

// What people type: host:port means https; what cannot be used says why,
// in the toast and in one line under the field, and starts no exchange.
TEST_F(RegistrationScreenTest, AddressAsTypedAndWhyNot) {
    auto panel = make_panel();
    QSignalSpy failures(panel.get(), &RegisterDevicePanel::failed);
    panel->token_window()->entry_token()->setText("12345678");
    panel->token_window()->btn_continue()->click();
    URLWindow* urls = panel->url_window();
    // Port 99999 is above 65535, the largest a TCP port can be, so the address is refused locally
    // and the server sees no request.
    urls->entry_hostname()->setText("srv:99999");
    urls->progress_register()->click();
    ASSERT_TRUE(wait_until([&] { return panel->toast()->isVisible(); }));
    EXPECT_EQ(panel->toast()->text(), "Invalid URL!");
    ASSERT_EQ(failures.count(), 1);
    // The first index picks the emission, the second its argument.
    EXPECT_EQ(failures.at(0).at(0).value<RegistrationError>(), RegistrationError::invalid_url);
    EXPECT_TRUE(urls->status_line()->isVisible());
    EXPECT_TRUE(urls->status_line()->text().contains("port"))
        << urls->status_line()->text().toStdString();
    EXPECT_TRUE(server.requests().empty());
    // An empty field: the line gives an example address, never broken after
    // its colon at any width the line may have.
    urls->entry_hostname()->clear();
    urls->progress_register()->click();
    const QString example = "attendance.example.com:8443.";
    // Checked on the accessible name, which is plain text. The visible text can hold word joiners
    // (U+2060) inside an address, and a search for the plain address would miss it there.
    ASSERT_TRUE(urls->status_line()->accessibleName().contains(example))
        << urls->status_line()->accessibleName().toStdString();
    // Lays out the visible text at widths from 200 to 599 in steps of 7, without painting, so that
    // a break after the colon would show at whichever width causes it.
    for (int width = 200; width <= 600; width += 7) {
        QTextLayout layout(urls->status_line()->text(), urls->status_line()->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        // Setting the width decides how much text a line takes, so it must happen before the next
        // createLine(). An invalid line means the text is used up.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            line.setLineWidth(width);
        layout.endLayout();
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            // The line's start and length index the text with its joiners still in it. They are
            // removed only after the cut, as removing them earlier would shift the positions.
            const QString text =
                layout.text().mid(line.textStart(), line.textLength()).remove(QChar(0x2060));
            EXPECT_FALSE(text.trimmed().endsWith("attendance.example.com:")) << "width " << width;
        }
    }

    urls->entry_hostname()->setText(QString("127.0.0.1:%1").arg(server.port()));
    urls->progress_register()->click();
    // Checked straight after the click with no wait: the old complaint has to vanish when the
    // press is accepted, not when the server answers.
    EXPECT_FALSE(urls->status_line()->isVisible());
    ASSERT_TRUE(wait_until([&] { return !registrations.empty(); }));
    EXPECT_EQ(registrations.front(), "https://127.0.0.1:" + std::to_string(server.port()));
}

// Wrong tokens slow down: a press during the pause asks nothing of the server
// and says how long to wait; the pause grows with each wrong token.
TEST_F(RegistrationScreenTest, WrongTokensWaitAGrowingPause) {
    // The default success reply must go first, so that the 401 replies are what the server gives.
    // Only two are used; if a press during the pause did get through, the third would answer it
    // and token_requests() would show it.
    server.clear_script();
    for (int i = 0; i < 3; ++i)
        server.script("POST", "/oauth/token", Reply::json(401, R"({"error": "invalid_grant"})"));
    // The pause runs on clocks the test moves.
    test::ManualClocks clocks;
    // Set before make_panel(), which builds the desk from these options. Time stands still until
    // advance(), so a second press falls inside the pause however slow the machine is.
    desk_options.clocks = clocks.clocks();
    auto panel = make_panel();
    panel->token_window()->entry_token()->setText("12345678");
    panel->token_window()->btn_continue()->click();
    URLWindow* urls = panel->url_window();
    urls->entry_hostname()->setText(QString::fromStdString(server.url()));
    // Counts only token requests, as the server's list holds every request it received.
    const auto token_requests = [&] {
        std::size_t count = 0;
        for (const auto& request : server.requests())
            count += request.path == "/oauth/token" ? 1 : 0;
        return count;
    };
    // Each answer differs from the one before it.
    const auto press_and_read = [&] {
        // Read before the click, because a refusal during the pause may change the toast at once.
        // Two equal messages in a row would look like no answer, so the presses below alternate
        // between the two kinds.
        const QString before = panel->toast()->text();
        urls->progress_register()->click();
        EXPECT_TRUE(wait_until([&] { return panel->toast()->text() != before; }));
        return panel->toast()->text().toStdString();
    };
    EXPECT_EQ(press_and_read(), "Invalid Token!");
    EXPECT_EQ(token_requests(), 1u);
    EXPECT_EQ(press_and_read(), "Wrong token. Try again in 1 s.");
    EXPECT_EQ(token_requests(), 1u);
    // The first wrong token sets a pause of 1 s, and advancing by exactly 1 s ends it. The next
    // press reaches the server, is refused again, and the pause becomes 2 s.
    clocks.advance(1s);
    EXPECT_EQ(press_and_read(), "Invalid Token!");
    EXPECT_EQ(token_requests(), 2u);
    EXPECT_EQ(press_and_read(), "Wrong token. Try again in 2 s.");
    EXPECT_EQ(token_requests(), 2u);
    EXPECT_TRUE(registrations.empty());
}

// A second press while the exchange runs starts none: one device on the
// server. Continue shows that it is busy meanwhile; Back stays.
TEST_F(RegistrationScreenTest, ScannedTokenAndUrlStartAtOnceAndASecondPressStartsNothing) {
    Reply slow = Reply::json(
        200, R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": )"
             R"({"device": {"deviceCode": "X", "peripherals": []}, "deviceSettings": []}})");
    // Keeps the exchange running long enough for the busy state to be checked and the second press
    // to be made.
    slow.delay = 600ms;
    server.script("POST", "/api/device/v5", slow);
    auto panel = make_panel();
    // The scanned text is the token, a comma and the address. With both present the panel fills
    // the field and starts registering without a press.
    panel->token_window()->qr_code_callback("87654321," + server.url());
    URLWindow* urls = panel->url_window();
    ASSERT_NE(urls, nullptr);
    EXPECT_EQ(urls->entry_hostname()->text().toStdString(), server.url());
    EXPECT_TRUE(panel->registering());
    EXPECT_FALSE(urls->progress_register()->isEnabled());
    EXPECT_TRUE(urls->register_button()->findChild<QProgressBar*>()->isVisible());
    EXPECT_TRUE(panel->btn_back()->isEnabled());
    // A disabled button ignores click(), so Return in the field is tried as well: it does not pass
    // through the button.
    urls->progress_register()->click();  // a second press at once
    QTest::keyClick(urls->entry_hostname(), Qt::Key_Return);
    ASSERT_TRUE(wait_until([&] { return !registrations.empty(); }));
    // Leaves time for a wrongly started second exchange to show up. Its token request alone would
    // raise the request count above two.
    wait_ms(300);
    EXPECT_EQ(registrations.size(), 1u);
    EXPECT_EQ(server.requests().size(), 2u);  // one token, one device
    EXPECT_EQ(server.requests().at(0).query,
              "grant_type=password&username=87654321&password=87654321");
}

// The exchange belongs to the screen, not to the address view: Back while it
// runs keeps the registration; leaving the screen drops it.
TEST_F(RegistrationScreenTest, BackDuringASlowExchangeStillRegisters) {
    Reply slow = Reply::json(
        200, R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": )"
             R"({"device": {"deviceCode": "X", "peripherals": []}, "deviceSettings": []}})");
    slow.delay = 800ms;
    server.script("POST", "/api/device/v5", slow);

    auto panel = make_panel();
    panel->token_window()->qr_code_callback("87654321," + server.url());
    // Once both requests have arrived, the server is holding back its device reply for 800 ms, so
    // Back is pressed in the middle of the exchange.
    ASSERT_TRUE(server.wait_for_requests(2, 5s));  // token, then the device registration
    panel->back_press();
    ASSERT_NE(panel->token_window(), nullptr);
    ASSERT_TRUE(wait_until([&] { return !registrations.empty(); }));
    EXPECT_EQ(registrations.front(), server.url());

    // The same exchange, the screen closed meanwhile: nothing arrives.
    registrations.clear();
    // Without this the two requests of the first half would satisfy the next wait_for_requests(2)
    // at once, and the panel would be closed before its own exchange had got that far.
    server.clear_requests();
    panel = make_panel();
    panel->token_window()->qr_code_callback("87654321," + server.url());
    ASSERT_TRUE(server.wait_for_requests(2, 5s));
    panel.reset();
    // Longer than the 800 ms delay, so the reply has had time to come. The desk is still alive in
    // desks; only the panel is gone.
    wait_ms(1200);
    EXPECT_TRUE(registrations.empty());
}

TEST_F(RegistrationScreenTest, ScanWithoutUrlAndBack) {
    auto panel = make_panel();
    // Typed first so that two things show: the scanned token replaces it, and it does not return
    // to the field after Back.
    panel->token_window()->entry_token()->setText("1234");
    panel->token_window()->qr_code_callback("");  // empty: nothing
    ASSERT_NE(panel->token_window(), nullptr);
    // Without a comma the whole text is the token. The address view opens with an empty field and
    // waits for the operator.
    panel->token_window()->qr_code_callback("55554444");
    ASSERT_NE(panel->url_window(), nullptr);
    EXPECT_EQ(panel->token(), "55554444");
    EXPECT_TRUE(panel->url_window()->entry_hostname()->text().isEmpty());
    // Back forgets the token and the address, and the token window starts empty with Continue
    // disabled.
    panel->back_press();
    ASSERT_NE(panel->token_window(), nullptr);
    EXPECT_FALSE(panel->token());
    EXPECT_TRUE(panel->url().empty());
    EXPECT_TRUE(panel->token_window()->entry_token()->text().isEmpty());
    EXPECT_FALSE(panel->token_window()->btn_continue()->isEnabled());
    EXPECT_FALSE(panel->btn_back()->isVisible());
}

// What a screen reader says of the fields and the Back arrow: their names, as
// the eye reads them.
TEST_F(RegistrationScreenTest, FieldsAndBackHaveAccessibleNames) {
    // Gives a marker text when a widget has no accessible interface, so the comparison fails with
    // a readable value.
    const auto name = [](QWidget* widget) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        return face != nullptr ? face->text(QAccessible::Name) : QString("<none>");
    };
    auto panel = make_panel();
    EXPECT_EQ(name(panel->token_window()->entry_token()), "Token");
    panel->token_window()->qr_code_callback("55554444");
    ASSERT_NE(panel->url_window(), nullptr);
    EXPECT_EQ(name(panel->url_window()->entry_hostname()), "Hostname");
    EXPECT_EQ(name(panel->btn_back()), "Back");
}

// Tab visits every control once, in reading order, and comes round again.
TEST_F(RegistrationScreenTest, TabVisitsEveryControlInReadingOrder) {
    auto panel = make_panel();
    // Qt reports a focus widget only within the active window, so the panel is made active before
    // Tab is followed.
    QApplication::setActiveWindow(panel.get());
    // Presses Tab the given number of times and records the name of the control focused after each
    // press. If nothing has focus before a press, the list ends with a marker showing where the
    // round broke off.
    const auto round = [&](int presses) {
        QStringList seen;
        for (int i = 0; i < presses; ++i) {
            QWidget* focus = QApplication::focusWidget();
            if (focus == nullptr)
                return seen << "<nothing>";
            QTest::keyClick(focus, Qt::Key_Tab);
            focus = QApplication::focusWidget();
            const auto* face = QAccessible::queryAccessibleInterface(focus);
            seen << (face != nullptr ? face->text(QAccessible::Name) : focus->objectName());
        }
        return seen;
    };
    // A valid token is needed first, since Tab skips a disabled Continue. Starting on Token, the
    // fourth press must land on Token again.
    panel->token_window()->entry_token()->setText("12345678");
    panel->token_window()->entry_token()->setFocus();
    EXPECT_EQ(round(4).join(" | ").toStdString(),
              "Continue | To create an account visit kestro-attend.example | Scan QR | Token");
    panel->token_window()->btn_continue()->click();
    ASSERT_NE(panel->url_window(), nullptr);
    QApplication::setActiveWindow(panel.get());
    // No focus is set here: the round ends on Hostname after four presses only if the address view
    // opened with the focus there.
    EXPECT_EQ(round(4).join(" | ").toStdString(),
              "Search service URL | Continue | Back | Hostname");
}

TEST_F(RegistrationScreenTest, SearchFillsTheEntry) {
    // A loopback responder answering with this server's port.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    std::thread responder([fd, port = server.port()] {
        char buf[64];
        sockaddr_in from{};
        socklen_t from_len = sizeof from;
        if (recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &from_len) > 0) {
            const std::string reply = "Kestro5_" + std::to_string(port);
            sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), from_len);
        }
    });
    // Points the search at the responder, and must be set before make_panel(). The port is in
    // network byte order in the address and is converted back.
    desk_options.discovery.address = "127.0.0.1";
    desk_options.discovery.port = ntohs(addr.sin_port);
    desk_options.discovery.receive_timeout = 300ms;
    auto panel = make_panel();
    panel->token_window()->qr_code_callback("12345678");
    URLWindow* urls = panel->url_window();
    urls->btn_host_search()->click();
    // Button and field are both disabled while the search runs, so neither a second search nor
    // typing can collide with the result. The button coming back marks the end of the search.
    EXPECT_FALSE(urls->btn_host_search()->isEnabled());
    EXPECT_FALSE(urls->entry_hostname()->isEnabled());
    EXPECT_TRUE(urls->progress_search()->isVisible());
    ASSERT_TRUE(wait_until([&] { return urls->btn_host_search()->isEnabled(); }));
    EXPECT_EQ(urls->entry_hostname()->text().toStdString(),
              "https://127.0.0.1:" + std::to_string(server.port()));
    // Said what it found, to the eye and to a screen reader.
    EXPECT_EQ(urls->status_line()->accessibleName().toStdString(),
              "Found by the network search: https://127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(urls->status_line()->text().remove(QChar(0x2060)),
              urls->status_line()->accessibleName());
    EXPECT_TRUE(urls->status_line()->isVisible());
    EXPECT_FALSE(urls->progress_search()->isVisible());
    // The thread uses the descriptor, so it is joined before the socket is closed.
    responder.join();
    ::close(fd);
}

}  // namespace
}  // namespace kestro
