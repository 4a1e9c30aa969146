#include "ui/panels/main_panel.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>
#include <cstring>

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "core/config/app_paths.h"
#include "core/state/server_clock.h"
#include "log_capture.h"
#include "manual_clocks.h"
#include "plain_labels.h"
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
using test::SUCCESS_EVENT;
using test::thumbnail_reply;
using test::wait_ms;
using test::wait_until;
using ScreenTest = test::ScreenFixture;

// Punches on and the server down: the person sees an amber "Saved" card (and
// hears it), never the connection toast; the footer counts what waits. Once
// a capture gets through again, the kept punch follows it: into the events,
// with no card of its own (its person has gone).
TEST_F(ScreenTest, APunchKeptWhileTheServerIsDownShowsSavedAndGoesLater) {
    // With the activity list beside the camera, as a 1000x600 kiosk shows it.
    register_session(R"([{"settingKey": "HIDE_USERLIST", "settingValue": "1"}])");
    DataService service(session, options);
    auto k = kiosk_options();
    k.offline.enabled = true;
    k.offline.retry = {50ms, 200ms, {}};
    const auto kiosk = make_kiosk(service, std::move(k));
    MainPanel screen(nullptr, *kiosk, main_options());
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
    auto k = kiosk_options();
    // One heartbeat, at the start, which this server does not answer.
    k.heartbeat.probe = [] { return true; };
    k.heartbeat.report_every = std::chrono::hours(1);
    const auto kiosk = make_kiosk(service, std::move(k));
    MainPanel screen(nullptr, *kiosk, main_options());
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
        .clocks = test::with_wall(wall), .boot_id = "b", .synchronised = [] { return true; }});
    DataService service(session, clock_options, test::with_wall(wall));
    auto k = kiosk_options();
    k.heartbeat.probe = [] { return true; };
    k.heartbeat.report_every = std::chrono::hours(1);
    const auto kiosk = make_kiosk(service, std::move(k));
    MainPanel screen(nullptr, *kiosk, main_options());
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
    // The header's clock shows the time punches carry, the server's: the
    // system's clock (which the header reads) moved by the offset found.
    const auto header_shows = [&](std::chrono::minutes moved) {
        const std::time_t t =
            std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + moved);
        std::tm local{};
        localtime_r(&t, &local);
        const auto [time, date] = clock_texts(local, "en");
        return screen.header_panel()->time_label()->text() == QString::fromStdString(time);
    };
    EXPECT_TRUE(wait_until([&] { return header_shows(-std::chrono::minutes(62)); }, 3000));
    ahead_minutes = 0;
    service.reset();
    service.get_token();
    EXPECT_TRUE(wait_until(
        [&] { return !screen.footer_panel()->accessibleDescription().contains("Clock"); }, 5000));
    EXPECT_TRUE(wait_until([&] { return header_shows(std::chrono::minutes(0)); }, 3000));
    screen.dispose_view();
}

// With two languages in KESTRO_LANGUAGES, the header offers the other one in
// its own name; a press turns every text over at once, the verdict comes in
// that language, and the next person finds the default one. Left alone, the
// chosen language lasts the time-out.
TEST_F(ScreenTest, TheLanguageButtonLastsOneVerdict) {
    register_session();
    server.script("POST", "/api/device/v5/registerevent", Reply::json(200, SUCCESS_EVENT));
    server.script("GET", "/api/device/v5/person/S1/thumbnail", Reply::json(200, thumbnail_reply()));
    DataService service(session, options);
    auto o = main_options();
    o.languages = {"en", "es"};
    o.language_timeout = std::chrono::milliseconds(1500);
    const auto kiosk = make_kiosk(service);
    MainPanel screen(nullptr, *kiosk, std::move(o));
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
    EXPECT_EQ(language->text(), "English");
    EXPECT_EQ(screen.header_panel()->re_register_button()->text(), "Registrar de nuevo");
    EXPECT_TRUE(screen.footer_panel()->accessibleDescription().contains("Conectando"));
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
    EXPECT_EQ(current_language(), "es");
    EXPECT_TRUE(wait_until([&] { return capture->text() == "Fichar"; }));
    EXPECT_TRUE(wait_until([&] { return current_language() == "en"; }, 6000));
    // The widgets hear of the catalogue through the event loop, as above.
    EXPECT_TRUE(wait_until([&] { return capture->text() == "Capture"; }));
    screen.dispose_view();
}

// More than two languages: the button names the one in use and its first
// press opens every language in its own name; the second press chooses any
// of them, the last as soon as the first. The menu goes by itself.
TEST_F(ScreenTest, WithMoreLanguagesOnePressReachesAnyOfThem) {
    register_session();
    DataService service(session, options);
    auto o = main_options();
    o.languages = {"en", "es", "de", "pl"};
    const auto kiosk = make_kiosk(service);
    MainPanel screen(nullptr, *kiosk, std::move(o));
    screen.resize(1000, 600);
    screen.show();
    QPushButton* language = screen.header_panel()->language_button();
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(language->text(), QString::fromUtf8("English \u25BE"));
    EXPECT_EQ(language->accessibleName(), "English");
    const auto menu = [&] { return screen.header_panel()->findChild<QMenu*>("LanguageMenu"); };
    for (const auto& [name, code] : {std::pair{"Polski", "pl"}, std::pair{"Español", "es"}}) {
        language->click();
        ASSERT_TRUE(wait_until([&] { return menu() != nullptr && menu()->isVisible(); }));
        QStringList names;
        QAction* wanted = nullptr;
        for (QAction* action : menu()->actions()) {
            names << action->text();
            if (action->text() == QString::fromUtf8(name))
                wanted = action;
        }
        EXPECT_EQ(names,
                  (QStringList{"English", QString::fromUtf8("Español"), "Deutsch", "Polski"}));
        ASSERT_NE(wanted, nullptr);
        wanted->trigger();
        menu()->close();
        EXPECT_EQ(current_language(), code);
        EXPECT_TRUE(wait_until([&] { return menu() == nullptr; }));
    }
    use_language("en");
    screen.dispose_view();
}

// Capture is home: a button an operator reached with Tab gives the
// keyboard back after a while without a key (a key meanwhile waits anew),
// and when a chosen language goes back; a keypad's Enter captures wherever
// the focus is and never opens Re-Register's question.
TEST_F(ScreenTest, TheKeyboardComesBackToCapture) {
    register_session();
    server.script("POST", "/api/device/v5/registerevent", Reply::json(200, SUCCESS_EVENT));
    server.script("GET", "/api/device/v5/person/S1/thumbnail", Reply::json(200, thumbnail_reply()));
    DataService service(session, options);
    auto o = main_options();
    o.languages = {"en", "es"};
    o.language_timeout = std::chrono::milliseconds(150);
    o.focus_home_after = std::chrono::milliseconds(1000);
    // The screen's time-outs run on it.
    test::ManualClock clock;
    const auto kiosk = make_kiosk(service);
    MainPanel screen(nullptr, *kiosk, std::move(o));
    screen.resize(1000, 600);
    screen.show();
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    ASSERT_TRUE(wait_until([&] { return screen.camera_view()->preview()->has_image(); }));
    QPushButton* capture = screen.camera_view()->capture_button()->button();
    QPushButton* re_register = screen.header_panel()->re_register_button();
    QPushButton* language = screen.header_panel()->language_button();
    const auto focus = [] { return QApplication::focusWidget(); };

    re_register->setFocus(Qt::TabFocusReason);
    clock.advance(std::chrono::milliseconds(600));
    QTest::keyClick(re_register, Qt::Key_Shift);  // a key: the wait starts again
    clock.advance(std::chrono::milliseconds(999));
    EXPECT_EQ(focus(), re_register);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(focus(), capture);

    QSignalSpy questions(&screen, &MainPanel::re_register_requested);
    re_register->setFocus(Qt::TabFocusReason);
    QTest::keyClick(re_register, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(screen.camera_view()->capture_running());
    EXPECT_EQ(questions.count(), 0);
    ASSERT_TRUE(wait_until([&] { return !screen.camera_view()->capture_running(); }, 10000));
    EXPECT_EQ(requests_to("/api/device/v5/registerevent"), 1u);
    // The verdict: Capture again.
    EXPECT_TRUE(wait_until([&] { return focus() == capture; }, 300));

    // Chosen by keyboard: Capture has the keyboard at once. Moved away
    // again, it comes back when the language goes back.
    language->setFocus(Qt::TabFocusReason);
    QTest::keyClick(language, Qt::Key_Space);
    EXPECT_EQ(current_language(), "es");
    EXPECT_EQ(focus(), capture);
    re_register->setFocus(Qt::TabFocusReason);
    clock.advance(std::chrono::milliseconds(150));
    ASSERT_EQ(current_language(), "en");
    // At once, not after the wait for a key.
    EXPECT_TRUE(wait_until([&] { return focus() == capture; }, 100));
    screen.dispose_view();
}

// On a wide screen the camera's caption goes into the band beside the
// picture, which then takes the caption's row as well; where the band is too
// narrow for it (its longest word), the caption keeps its row above.
TEST_F(ScreenTest, TheCaptionGoesBesideThePictureWhereThereIsRoom) {
    register_session();
    DataService service(session, options);
    camera->set_frame(test::portrait_frame());
    const auto kiosk = make_kiosk(service);
    MainPanel screen(nullptr, *kiosk, main_options());
    CameraPreviewPanel* panel = screen.camera_view();
    for (const auto& [size, beside] :
         {std::pair{QSize(1920, 1080), true}, std::pair{QSize(1600, 900), true},
          std::pair{QSize(1000, 600), false}, std::pair{QSize(800, 500), false}}) {
        screen.resize(size);
        screen.show();
        ASSERT_TRUE(wait_until([&] { return panel->preview()->has_image(); }, 5000));
        test::process_events();
        const QRect caption = screen.camera_caption()->geometry();
        const QRect picture = panel->preview()->picture_rect().translated(
            panel->preview()->mapTo(screen.camera_frame(), QPoint(0, 0)));
        EXPECT_FALSE(caption.intersects(picture)) << size.width();
        EXPECT_TRUE(screen.camera_frame()->rect().contains(caption)) << size.width();
        // The whole caption shows, on one line or wrapped between words.
        EXPECT_GE(caption.height(), screen.camera_caption()->heightForWidth(caption.width()))
            << size.width();
        EXPECT_EQ(panel->geometry().top() == 0, beside)
            << size.width() << ": the camera view starts at " << panel->geometry().top();
    }
    screen.dispose_view();
}

// The card leaves the face in view where the screen has room beside it (a
// large screen); where it has none it sits centred, clear of Capture.
TEST_F(ScreenTest, TheCardLeavesTheFaceInViewWhereThereIsRoom) {
    register_session();
    server.script("POST", "/api/device/v5/registerevent", Reply::json(200, SUCCESS_EVENT));
    server.script("POST", "/api/device/v5/registerevent", Reply::json(200, SUCCESS_EVENT));
    server.script("GET", "/api/device/v5/person/S1/thumbnail", Reply::json(200, thumbnail_reply()));
    DataService service(session, options);
    camera->set_frame(test::portrait_frame());
    auto screen_options = main_options();
    screen_options.guidance = guidance(true);
    const auto kiosk = make_kiosk(service);
    MainPanel screen(nullptr, *kiosk, screen_options);
    CameraPreviewPanel* panel = screen.camera_view();
    const auto card = [&]() -> ResultView* {
        const auto found = screen.camera_frame()->findChildren<ResultView*>();
        return found.isEmpty() ? nullptr : found.back();
    };
    // The last: hardly room for the card between the caption and Capture.
    for (const auto& [size, beside] :
         {std::pair{QSize(1600, 900), true}, std::pair{QSize(800, 500), false},
          std::pair{QSize(800, 420), false}}) {
        screen.resize(size);
        screen.show();
        ASSERT_TRUE(wait_until([&] { return panel->preview()->outline().has_value(); }, 5000));
        ASSERT_TRUE(panel->capture_image());
        ASSERT_TRUE(wait_until([&] { return card() != nullptr && card()->isVisible(); }, 10000));
        const QRect shown = card()->geometry();
        const PreviewView* preview = panel->preview();
        const auto outline = *preview->outline();
        const QRect picture(preview->mapTo(screen.camera_frame(), QPoint(0, 0)), preview->size());
        const QRect face =
            QRectF(picture.x() + outline.x() * picture.width(),
                   picture.y() + outline.y() * picture.height(), outline.width() * picture.width(),
                   outline.height() * picture.height())
                .toAlignedRect();
        EXPECT_EQ(!shown.intersects(face), beside) << size.width() << "x" << size.height();
        EXPECT_TRUE(screen.camera_frame()->rect().contains(shown)) << size.width();
        const QRect capture(panel->capture_button()->mapTo(screen.camera_frame(), QPoint(0, 0)),
                            panel->capture_button()->size());
        EXPECT_FALSE(shown.intersects(capture)) << size.width();
        // Nor over the camera's caption, above the picture or beside it.
        EXPECT_FALSE(shown.intersects(screen.camera_caption()->geometry())) << size.width();
        card()->hide();
        card()->deleteLater();
        ASSERT_TRUE(wait_until([&] { return !panel->capture_running(); }));
    }
    screen.dispose_view();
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

    QSignalSpy re_register(&screen, &MainPanel::re_register_requested);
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
    const auto kiosk = make_kiosk(service);
    MainPanel screen(nullptr, *kiosk, screen_options);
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

// A compromised server's person record: markup is shown as the characters
// it is made of (no bold, no link, no picture loaded from this machine), an
// override cannot reorder the code beside it, line breaks cannot grow the
// card, and the id that builds the photo's URL stays one path segment.
TEST_F(ScreenTest, ServerTextIsShownAsPlainTextOnOneLine) {
    register_session();
    const std::string logo = app_paths().RESOURCE_DIR + "/Logo.png";
    const std::string event =
        R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": {"eventLog": )"
        R"({"eventType": "CHECKIN", "eventTime": "2024-03-05 07:00:00", "eventTimeZone": 0, )"
        R"("eventId": 1, "person": {"systemId": "../S1\n", "firstName": "<img src=')" +
        logo +
        R"('>", "lastName": "<b>Lee</b>\n<a href='x'>X</a>", "employeeCode": "E7\u202e1", )"
        R"("modifiedAt": "2024-01-01 00:00:00"}}}})";
    server.script("POST", "/api/device/v5/registerevent", Reply::json(200, event));
    DataService service(session, options);
    const auto kiosk = make_kiosk(service);
    MainPanel screen(nullptr, *kiosk, main_options());
    screen.resize(1000, 600);
    screen.show();
    CameraPreviewPanel* panel = screen.camera_view();
    ASSERT_TRUE(wait_until([&] { return panel->preview()->has_image(); }));
    ASSERT_TRUE(panel->capture_image());
    ASSERT_TRUE(wait_until([&] { return !screen.findChildren<ResultView*>().empty(); }, 10000));

    EXPECT_GT(test::expect_plain_labels(screen), 5);
    const QString name = QString::fromUtf8("<img src='") + QString::fromStdString(logo) +
                         QString::fromUtf8("'> <b>Lee</b> <a href='x'>X</a> (\u2068E71\u2069)");
    bool found = false;
    for (const QLabel* label : screen.findChildren<ResultView*>().front()->findChildren<QLabel*>())
        found = found || label->text() == name;
    EXPECT_TRUE(found) << "no label shows " << name.toStdString();
    // The photo's request: the id percent-encoded into one segment.
    ASSERT_TRUE(wait_until([&] {
        for (const auto& r : server.requests()) {
            if (r.path.find("/person/") != std::string::npos)
                return true;
        }
        return false;
    }));
    bool encoded = false;
    for (const auto& r : server.requests())
        encoded = encoded || r.path == "/api/device/v5/person/%2E%2E%2FS1%0A/thumbnail";
    EXPECT_TRUE(encoded);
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
    const auto kiosk = make_kiosk(service);
    MainPanel screen(nullptr, *kiosk, main_options());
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
    // Both panels' captions are headings to a screen reader.
    QStringList headings;
    for (QLabel* label : screen.findChildren<QLabel*>()) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(label);
        if (face != nullptr && face->role() == QAccessible::Heading)
            headings << face->text(QAccessible::Name);
    }
    headings.sort();
    EXPECT_EQ(headings, (QStringList{"RECENT EMPLOYEE ACTIVITY", "STAY FACE CAMERA"}));
    // No card to announce itself: the verdict is said as a card says it.
    EXPECT_TRUE(wait_until([&] { return screen.verdict_said().startsWith("Check-out, "); }))
        << screen.verdict_said().toStdString();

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
    DataService service(session, options);
    const auto kiosk = make_kiosk(service);
    HeaderPanel header(nullptr, *kiosk);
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
