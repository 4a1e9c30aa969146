/*
 * Drives the whole kiosk window through its screens: splash, then registration or attendance
 * depending on the stored session, and back to registration after an unregister. Each fixture
 * builds an App over the shared UI runtime with its data in a temporary folder, a fake camera and,
 * from AppServerTest on, a scripted local server. Tests preset an answer or operator code, or
 * click the real dialog, then call the App's entry points on the UI thread. Slow work finishes
 * elsewhere, so results are awaited with wait_until, which must come before checks on the new
 * screen. The last part starts kiosks with an enrolment file in place and checks when that file is
 * removed.
 */
#include "ui/app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "core/camera/camera_device.h"
#include "fake_frame_source.h"
#include "log_capture.h"
#include "qt_wait.h"
#include "server_fixture.h"
#include "temp_dir.h"
#include "ui/confirm_dialog.h"
#include "ui/i18n/languages.h"
#include "ui/operator_code_dialog.h"
#include "ui/panels/camera_view.h"
#include "ui/panels/header.h"
#include "ui/panels/main_panel.h"
#include "ui/panels/register_device.h"
#include "ui/panels/result_view.h"
#include "ui/panels/splash_panel.h"
#include "ui/panels/token_window.h"
#include "ui/panels/url_window.h"
#include "ui/qt_dispatcher.h"
#include "ui/style/paint_util.h"
#include "ui/widgets/progress_button.h"
#include "ui/widgets/toast.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;

using test::LogCapture;
using test::Reply;
using test::TempDir;
using test::wait_ms;
using test::wait_until;

// The device view for tests without a server: make_session stores it directly and the registration
// callback test passes it in. AppServerTest uses test::make_device_view() instead.
DeviceView registered_view() {
    return DeviceView::from_json(Json::parse(R"({
        "devicePassword": "pw", "deviceUsername": "user",
        "device": {"deviceCode": "D1", "peripherals": [{"peripheralCode": "P1", "peripheralType": "FACE"}]},
        "deviceSettings": []})"));
}

// Tests keep their App in a local variable, so it is destroyed before the fixture's members and
// the folder is removed only once the window using it has gone.
class AppTest : public ::testing::Test {
  protected:
    // Each session gets a credential store of its own, so two sessions in one test share only what
    // lies in the folder, not credentials.
    std::unique_ptr<Session> make_session(bool registered) {
        auto session = std::make_unique<Session>(
            Session::Options{dir.str(), std::make_shared<MemoryCredentialStore>()});
        if (registered) {
            // Nothing listens on port 1: every server call fails at once.
            session->update_session(registered_view(), false, "https://127.0.0.1:1", true);
        }
        return session;
    }
    // An empty hash means no operator code: Re-Register and Exit then go straight to the question.
    // The session moves into the App, so tests reach it afterwards through app->session(). The
    // splash is still showing on return; a test that needs the next screen calls splash_exit()
    // itself.
    std::unique_ptr<App> make_app(bool registered, std::string operator_code_hash = {}) {
        App::Options options;
        options.operator_code_hash = std::move(operator_code_hash);
        options.kiosk.session = make_session(registered);
        // Short limits keep a call that gets no answer from holding a test for long.
        options.kiosk.api.connect_timeout = 2s;
        options.kiosk.api.read_timeout = 2s;
        options.main_panel.camera = test::fake_camera_options(camera);
        return std::make_unique<App>(test::ui_runtime(), std::move(options));
    }
    // Reads the file from disk on every call, so it shows what was really written and not what the
    // session holds in memory. A file that does not exist gives an empty string, in which a search
    // for a setting finds nothing.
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
    // splash_exit() is not called here, so neither of the later screens has been built and both
    // getters must return null.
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
    // Both rounds use the same folder. The unregistered one goes first, so it starts before a
    // registered session has been put there.
    for (const bool registered : {false, true}) {
        auto app = make_app(registered);
        app->splash_exit();
        EXPECT_EQ(app->splash_panel(), nullptr);
        if (registered) {
            // ASSERT stops the test here, because the lines below would otherwise compare against
            // a null panel.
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

// Steps a manual clock to one millisecond before the time-out (no signal), onto it (one signal),
// then ten seconds past it (still one), so the exact moment and the single firing are both checked
// without real waiting.
TEST_F(AppTest, SplashFinishesOnceAfterItsTimeoutAndNeverOnceDetached) {
    test::ManualClock clock;
    QWidget parent;
    // The parent widget owns both panels and deletes them, so there is no delete here.
    auto* splash = new SplashPanel(&parent, test::ui_runtime().ui());
    QSignalSpy finished(splash, &SplashPanel::finished);
    clock.advance(SplashPanel::SPLASH_TIMEOUT - std::chrono::milliseconds(1));
    EXPECT_EQ(finished.count(), 0);
    clock.advance(1ms);
    EXPECT_EQ(finished.count(), 1);
    clock.advance(10s);
    EXPECT_EQ(finished.count(), 1);

    // A second panel is needed because the first has already fired and could not show that
    // detach() holds the signal back.
    auto* detached = new SplashPanel(&parent, test::ui_runtime().ui());
    QSignalSpy never(detached, &SplashPanel::finished);
    detached->detach();
    clock.advance(SplashPanel::SPLASH_TIMEOUT + 1s);
    EXPECT_EQ(never.count(), 0);
}

// Goes through the three ways the exit question can end: No, closed without a choice, and Yes.
// Only Yes may let the window close.
TEST_F(AppTest, CloseRequestAsksFirst) {
    auto app = make_app(false);
    LogCapture log;
    // The preset answer stands in for the dialog. It is set through a free function, not on the
    // App, so a test that may leave one unused clears it with std::nullopt.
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

// The questions' safe answer is No: Enter (which also captures) and Escape
// give it; Yes must be chosen on purpose.
TEST_F(AppTest, QuestionsDefaultToNo) {
    QWidget parent;
    parent.show();
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QString seen_default;
        // ask_question() blocks in the dialog's own event loop, so the key press has to be queued
        // first; the zero timer then fires inside that loop, when the dialog is the active modal
        // widget. Capturing locals by reference works because the lambda runs before
        // ask_question() returns.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QuestionDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // Read before the key closes the dialog. With no default button the text stays empty
            // and the comparison with "No" below fails.
            seen_default = box->default_button() ? box->default_button()->text() : QString();
            QTest::keyClick(box, key);
        });
        EXPECT_EQ(ask_question(&parent, "Re-Register", "Are you sure, you want to unregister?"),
                  "No")
            << key;
        EXPECT_EQ(seen_default, "No");
    }
    // Clicking Yes still answers Yes.
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QuestionDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // The button is found by its label, so the check does not depend on the order of the
        // buttons.
        for (QPushButton* button : box->buttons()) {
            if (button->text() == "Yes")
                button->click();
        }
    });
    EXPECT_EQ(ask_question(&parent, "Exit?", "Do you want to close the program?"), "Yes");
}

TEST_F(AppTest, ReRegisterAnsweredNoChangesNothing) {
    auto app = make_app(true);
    app->splash_exit();
    // Taken after the splash has handed over, so that a difference later can only come from the
    // re-register request.
    const std::string before = session_file();
    LogCapture log;
    set_next_answer("No");
    app->re_register_request();
    EXPECT_TRUE(app->session().registered());
    EXPECT_NE(app->main_panel(), nullptr);
    EXPECT_EQ(session_file(), before);
    EXPECT_FALSE(app->unregistering());
    // The camera thread may log meanwhile; nothing of the re-register path may.
    for (const auto& line : log.lines()) {
        // Leaving out the first letter matches both spellings: "Unregistering" and "unregister"
        // both contain "nregister". The next check catches lines such as "Disposing View" and
        // "Forget View".
        EXPECT_EQ(line.find("nregister"), std::string::npos) << line;
        EXPECT_EQ(line.find(" View"), std::string::npos) << line;
    }
}

// With an operator code, Re-Register and Exit ask for it first: a wrong
// code (or none) ends there, the question is never asked; the right one
// leads to the question. A hash that cannot be read refuses both.
TEST_F(AppTest, AnOperatorCodeGuardsReRegisterAndExit) {
    test::ManualClock clock;
    auto app = make_app(true, hash_operator_code("2468"));
    app->splash_exit();
    set_next_operator_code("1357");
    // The waiting Yes gives the check its force: if the wrong code let the question through, it
    // would be answered Yes and unregistering would begin.
    set_next_answer("Yes");
    app->re_register_request();
    EXPECT_FALSE(app->unregistering());
    set_next_answer(std::nullopt);
    set_next_operator_code("1357");  // a second wrong try at once: the pause refuses it
    EXPECT_FALSE(app->on_closing_main());
    // Moves past the pause that follows a wrong code. Without this step the right code below would
    // be refused as well, and the test could not tell the two refusals apart.
    clock.advance(1100ms);
    set_next_operator_code("2468");
    // Right code, then No: the close is still refused, so the code leads to the question and does
    // not replace it.
    set_next_answer("No");
    EXPECT_FALSE(app->on_closing_main());
    set_next_operator_code("2468");
    set_next_answer("Yes");
    app->re_register_request();
    EXPECT_TRUE(app->unregistering());
    ASSERT_TRUE(wait_until([&] { return app->register_device_panel() != nullptr; }));

    // The code entered is the one that worked above, so the refusal comes from the unreadable hash
    // alone.
    auto guarded = make_app(true, "not a hash");
    guarded->splash_exit();
    set_next_operator_code("2468");
    set_next_answer("Yes");
    EXPECT_FALSE(guarded->on_closing_main());
    // The refused close never reached the question, so its Yes may still be waiting; both presets
    // are cleared to keep them out of later tests.
    set_next_operator_code(std::nullopt);
    set_next_answer(std::nullopt);
}

// The session's server URL refuses connections, so the server never hears of the unregistering.
// The kiosk must forget the registration on its side regardless, in memory and in the session
// file.
TEST_F(AppTest, ReRegisterWithServerUnreachableStillUnregisters) {
    auto app = make_app(true);
    app->splash_exit();
    LogCapture log;
    set_next_answer("Yes");
    app->re_register_request();
    // The call runs off the UI thread; the button says it is busy meanwhile.
    EXPECT_TRUE(app->unregistering());
    // Checked before the event loop runs again: once the wait below has ended, the main panel is
    // gone and its button with it.
    EXPECT_FALSE(app->main_panel()->header_panel()->re_register_button()->isEnabled());
    ASSERT_TRUE(wait_until([&] { return app->register_device_panel() != nullptr; }));
    EXPECT_TRUE(log.contains("warning Failed to  unregister!"));
    EXPECT_TRUE(log.contains("info Failed to connect to https://127.0.0.1:1"));
    EXPECT_TRUE(log.contains("info Disposing View"));
    EXPECT_TRUE(log.contains("info Forget View"));
    EXPECT_FALSE(app->session().registered());
    // The search includes the space after the colon, so it depends on how the session file is laid
    // out as well as on the value.
    EXPECT_NE(session_file().find(R"("registered": false)"), std::string::npos);
    EXPECT_EQ(app->main_panel(), nullptr);
    ASSERT_NE(app->register_device_panel(), nullptr);
    EXPECT_EQ(app->centralWidget(), app->register_device_panel());
}

TEST_F(AppTest, RegistrationCallbackStoresSessionAndShowsAttendance) {
    auto app = make_app(false);
    app->splash_exit();
    app->register_device_callback(registered_view(), false, "https://srv:9443");
    // Stored off the UI thread, then the attendance screen.
    ASSERT_TRUE(wait_until([&] { return app->main_panel() != nullptr; }));
    EXPECT_TRUE(app->session().registered());
    EXPECT_EQ(app->session().server_url(), "https://srv:9443");
    EXPECT_NE(session_file().find(R"("server_url": "https://srv:9443")"), std::string::npos);
    EXPECT_NE(app->main_panel(), nullptr);
    EXPECT_EQ(app->register_device_panel(), nullptr);
}

// The next person finds the keyboard on Capture: an operator's No (to
// Re-Register or Exit) does not leave it on the button the operator
// reached with Tab; and a language chosen at the door does not outlive the
// screen it was chosen on.
TEST_F(AppTest, AfterAQuestionCaptureHasTheKeyboardAndANewScreenTheDefaultLanguage) {
    auto app = make_app(true);
    app->resize(1000, 600);
    app->show();
    app->activateWindow();
    // Qt reports a focus widget only for an active window, so the focus checks below would see
    // nothing without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
    app->splash_exit();
    MainPanel* screen = app->main_panel();
    ASSERT_NE(screen, nullptr);
    QPushButton* capture = screen->camera_view()->capture_button()->button();
    QPushButton* re_register = screen->header_panel()->re_register_button();
    ASSERT_TRUE(wait_until([&] { return QApplication::focusWidget() == capture; }));
    // One row for each way a question can end without a Yes. The wording of the row appears in the
    // failure message.
    struct Question {
        const char* what;
        QString answer;
        std::function<void()> ask;
    };
    for (const Question& q :
         {Question{"Re-Register -> No", "No", [&] { app->re_register_request(); }},
          Question{"Exit -> No", "No", [&] { EXPECT_FALSE(app->on_closing_main()); }},
          Question{"Exit closed unanswered", QString(), [&] { app->on_closing_main(); }}}) {
        // Focus is put on Re-Register anew in every round, so Capture cannot pass merely by still
        // having it from the round before.
        re_register->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), re_register);
        set_next_answer(q.answer);
        q.ask();
        EXPECT_EQ(QApplication::focusWidget(), capture) << q.what;
    }
    set_next_answer(std::nullopt);

    // Spanish is chosen on the attendance screen; the registration screen that replaces it after
    // the Yes must be back in English.
    ASSERT_TRUE(use_language("es"));
    set_next_answer("Yes");
    app->re_register_request();
    set_next_answer(std::nullopt);
    ASSERT_TRUE(wait_until([&] { return app->register_device_panel() != nullptr; }));
    EXPECT_EQ(current_language(), "en");
}

// Moves the focus once between two line edits and expects exactly two lines in this order: False
// for the field that loses it, then True for the one that gains it.
TEST_F(AppTest, FocusMovesAreLogged) {
    auto app = make_app(false);
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    auto* first = new QLineEdit;
    auto* second = new QLineEdit;
    layout->addWidget(first);
    layout->addWidget(second);
    // The window takes ownership of the holder and, through its layout, of both line edits. The
    // splash is replaced, so no other field on screen competes for the focus.
    app->setCentralWidget(holder);
    app->show();
    app->activateWindow();
    QApplication::setActiveWindow(app.get());
    first->setFocus();
    // Lets the first focus change settle before the log capture starts, so its lines are not
    // counted with those of the move under test.
    wait_ms(50);
    LogCapture log;
    second->setFocus();
    wait_ms(50);
    // Other threads (the heartbeat) may log meanwhile: only focus lines count.
    std::vector<std::string> focus;
    for (const auto& line : log.lines()) {
        if (line.find("focus") != std::string::npos)
            focus.push_back(line);
    }
    EXPECT_EQ(focus,
              (std::vector<std::string>{"debug Window focus False", "debug Window focus True"}));
    EXPECT_TRUE(app->focus_check().get());
}

// --- screens left while the server is still answering --------------------------

// Whether timing is meaningful in this build (not under a sanitizer).
#ifdef KESTRO_SANITIZED
constexpr bool TIMING = false;
#else
// Only the checks on tick counts and gaps depend on this; the rest of each test runs either way.
constexpr bool TIMING = true;
#endif

// A timer on the UI thread: its longest gap between ticks shows whether the
// window kept serving its events.
struct Ticker {
    // A gap is recorded when the tick that ends it arrives: ticks at 20, 40 and 700 ms give a
    // longest gap of 660. The time from construction to the first tick counts too, because last_ms
    // starts at 0. Events must therefore run after a suspected stall, or it goes unrecorded.
    Ticker() {
        clock.start();
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longest_gap_ms = std::max(longest_gap_ms, now - last_ms);
            last_ms = now;
            ++ticks;
        });
        timer.start(20);
    }
    QTimer timer;
    QElapsedTimer clock;
    qint64 last_ms = 0;
    qint64 longest_gap_ms = 0;
    int ticks = 0;
};

// Adds a scripted server to the window fixture. AppTest is built first, so the camera exists when
// the constructor below gives it a frame, and the server side is torn down before the temporary
// folder.
class AppServerTest : public AppTest, protected test::ServerFixture {
  protected:
    // The 3 s is the read time-out that the tests with a silent server count on. A derived fixture
    // can pass another token reply.
    explicit AppServerTest(const char* token_reply = test::TOKEN_REPLY)
        : ServerFixture(2s, 3s, token_reply) {
        camera->frame = cv::Mat(480, 640, CV_8UC3, cv::Scalar(40, 80, 120));
    }
    // Returns a visible window already on the attendance screen. Replies that matter from the
    // start are scripted before this call, since the app may contact the server as soon as it
    // runs.
    std::unique_ptr<App> make_registered_app(bool offline_punches = false) {
        auto session = std::make_unique<Session>(
            Session::Options{AppTest::dir.str(), std::make_shared<MemoryCredentialStore>()});
        session->update_session(test::make_device_view(), false, server.url(), true);
        App::Options options;
        options.kiosk.session = std::move(session);
        // The local options hide the server fixture's member of the same name; this-> reaches the
        // client settings that go with the test server.
        options.kiosk.api = this->options;
        options.main_panel.camera = test::fake_camera_options(camera);
        options.kiosk.offline.enabled = offline_punches;
        auto app = std::make_unique<App>(test::ui_runtime(), std::move(options));
        app->resize(1000, 600);
        app->show();
        app->splash_exit();
        return app;
    }
};

TEST_F(AppServerTest, ReRegisterWhileAFaceEventIsPending) {
    Reply slow_event = Reply::json(
        200,
        R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": {"eventLog": {"eventType": "CHECKIN", )"
        R"("eventTime": "2024-03-05 07:00:00", "eventTimeZone": 0, "person": {"systemId": "S1", "firstName": "Ann"}}}})");
    // Long enough for the whole unregister to take place while the event is still unanswered.
    slow_event.delay = 1500ms;
    server.script("POST", "/api/device/v5/registerevent", slow_event);
    server.script("POST", "/api/device/v5/unregister",
                  Reply::json(200, R"({"statusDescription": "", "statusCode": "SUCCESS"})"));
    auto app = make_registered_app();
    CameraPreviewPanel* panel = app->main_panel()->camera_view();
    ASSERT_TRUE(wait_until([&] { return panel->image() != nullptr; }));
    panel->capture_image();
    // Waits until the server has the event, so that it is truly pending when Re-Register is
    // pressed.
    ASSERT_TRUE(wait_until([&] { return requests_to("/api/device/v5/registerevent") == 1; }));

    Ticker ticker;
    set_next_answer("Yes");
    app->re_register_request();
    ASSERT_TRUE(wait_until([&] { return app->register_device_panel() != nullptr; }));
    EXPECT_EQ(app->main_panel(), nullptr);
    // The event's answer comes and goes without a card or a crash.
    wait_ms(2000);
    if (TIMING) {
        // At one tick every 20 ms, two seconds allow about 100 ticks; asking for more than 40
        // leaves room for a loaded machine.
        EXPECT_GT(ticker.ticks, 40);
        EXPECT_LT(ticker.longest_gap_ms, 500);
    }
    EXPECT_TRUE(app->findChildren<ResultView*>().empty());
    EXPECT_EQ(app->centralWidget(), app->register_device_panel());
    EXPECT_FALSE(app->session().registered());
}

// Re-Register with punches waiting says how many go, and they go.
TEST_F(AppServerTest, ReRegisterSaysHowManyKeptPunchesItDeletes) {
    const auto owned = make_registered_app(/*offline_punches=*/true);
    App& app = *owned;
    CameraPreviewPanel* panel = app.main_panel()->camera_view();
    ASSERT_TRUE(wait_until([&] { return panel->image() != nullptr; }));
    // Fetched while the main panel exists, because the last checks read the count after that panel
    // has gone.
    const auto offline = app.main_panel()->offline_punches();
    // With the server stopped, punches cannot be delivered and stay in the queue. It has to run
    // until here for the app to be set up as usual.
    server.stop();
    for (std::size_t kept = 1; kept <= 2; ++kept) {
        // The capture is tried again until the panel accepts it, then the count must reach this
        // round's number, 1 and then 2, before the next one. Two captures in a row could otherwise
        // be taken for one.
        ASSERT_TRUE(wait_until([&] { return panel->capture_image(); }, 10000));
        ASSERT_TRUE(wait_until([&] { return offline->waiting() == kept; }, 10000));
    }

    QString question;
    // The real dialog is used instead of a preset answer, because its text is what is under test.
    // re_register_request() returns only after the click, so the text has been filled in by the
    // check below.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QuestionDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        question = box->text();
        for (QPushButton* button : box->buttons()) {
            if (button->text() == "Yes")
                button->click();
        }
    });
    app.re_register_request();
    EXPECT_EQ(question,
              "Are you sure, you want to unregister?\n\n2 punches not yet sent will be deleted.");
    ASSERT_TRUE(wait_until([&] { return app.register_device_panel() != nullptr; }, 10000));
    EXPECT_EQ(offline->waiting(), 0u);
    EXPECT_FALSE(app.session().registered());
}

// The server takes the unregister call and never replies, so only the client's read time-out can
// end it. The window must keep ticking for those three seconds and the second press must not add a
// request.
TEST_F(AppServerTest, UnregisterThatNeverAnswersKeepsTheWindowResponsive) {
    server.script("POST", "/api/device/v5/unregister", Reply::silent());
    auto app = make_registered_app();
    Ticker ticker;
    set_next_answer("Yes");
    app->re_register_request();
    EXPECT_NE(app->main_panel(), nullptr);
    // A second press while the first is under way asks nothing and sends nothing.
    set_next_answer("Yes");
    app->re_register_request();
    // The read time-out (3 s) ends the call; the kiosk unregisters all the same.
    ASSERT_TRUE(wait_until([&] { return app->register_device_panel() != nullptr; }, 15000));
    if (TIMING) {
        // Three seconds at 20 ms a tick give about 150, so more than 60 passes even on a slow
        // machine.
        EXPECT_GT(ticker.ticks, 60);
        EXPECT_LT(ticker.longest_gap_ms, 500);
    }
    EXPECT_FALSE(app->session().registered());
    EXPECT_EQ(requests_to("/api/device/v5/unregister"), 1u);
    // The second press asked nothing, so its Yes is still unused and would answer a later test's
    // question.
    set_next_answer(std::nullopt);
}

// A keyring that takes its time to store or forget the credentials (an unlock
// prompt, a slow service) never holds the window.
TEST_F(AppServerTest, KeyringWritesLeaveTheWindowResponsive) {
    // Sleeps on whichever thread calls it. A store or remove made on the UI thread would show up
    // as a gap of about 1500 ms, three times the limit checked at the end.
    class SlowStore : public MemoryCredentialStore {
      public:
        void store(const std::string& code, const DeviceCredentials& credentials) override {
            std::this_thread::sleep_for(1500ms);
            MemoryCredentialStore::store(code, credentials);
        }
        void remove(const std::string& code) override {
            std::this_thread::sleep_for(1500ms);
            MemoryCredentialStore::remove(code);
        }
    };
    server.script("POST", "/api/device/v5/unregister",
                  Reply::json(200, R"({"statusDescription": "", "statusCode": "SUCCESS"})"));
    App::Options options;
    // Built by hand, not with make_registered_app(), which would register the session directly on
    // this thread with a store that does not wait.
    options.kiosk.session = std::make_unique<Session>(
        Session::Options{AppTest::dir.str(), std::make_shared<SlowStore>()});
    options.kiosk.api = this->options;
    options.main_panel.camera = test::fake_camera_options(camera);
    App app(test::ui_runtime(), std::move(options));
    app.show();
    app.splash_exit();

    Ticker ticker;
    // Registering through the callback exercises store(); the Re-Register further down exercises
    // remove(). The ticker covers both.
    app.register_device_callback(test::make_device_view(), false, server.url());
    ASSERT_TRUE(wait_until([&] { return app.main_panel() != nullptr; }, 10000));
    EXPECT_TRUE(app.session().registered());
    set_next_answer("Yes");
    app.re_register_request();
    ASSERT_TRUE(wait_until([&] { return app.register_device_panel() != nullptr; }, 10000));
    EXPECT_FALSE(app.session().registered());
    if (TIMING) {
        EXPECT_LT(ticker.longest_gap_ms, 500);
    }
}

// Once confirmed, an unregistering never leaves a registered kiosk behind: a
// close while the server holds the call forgets the registration all the same
// after the exit's bounded wait.
TEST_F(AppServerTest, ClosingDuringAHeldUnregisterStillUnregisters) {
    server.script("POST", "/api/device/v5/unregister", Reply::silent());
    auto app = make_registered_app();
    set_next_answer("Yes");
    app->re_register_request();
    // The close must come while the server already holds the call, not before it was sent.
    ASSERT_TRUE(wait_until([&] { return requests_to("/api/device/v5/unregister") == 1; }));
    set_next_answer("Yes");
    ASSERT_TRUE(app->on_closing_main());
    // What the program's exit does: a short wait for the call, then on.
    LogCapture log;
    // False because the call is still open: 200 ms is far less than the 3 s read time-out. The
    // registration must be gone already when finish() returns.
    EXPECT_FALSE(app->finish(200ms));
    EXPECT_FALSE(app->session().registered());
    EXPECT_NE(session_file().find(R"("registered": false)"), std::string::npos);
    EXPECT_TRUE(log.any_contains("Unregistering cut short by the exit"));
    // Destroying the app ends whatever was left of the call; the file is read once more to show
    // that nothing writes the registration back.
    app.reset();
    EXPECT_NE(session_file().find(R"("registered": false)"), std::string::npos);
}

// --- zero-touch enrolment ----------------------------------------------------

constexpr const char* ENROL_TOKEN = "73519246";

// Scripts a server that accepts the token and the registration. The session lives in a "data"
// subfolder with the enrolment file beside it, so a test can wipe or block the session's folder
// without touching the file.
class EnrolmentTest : public AppServerTest {
  protected:
    EnrolmentTest() : AppServerTest(R"({"access_token": "reg"})") {
        server.script(
            "POST", "/api/device/v5",
            Reply::json(
                200,
                R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": )"
                R"({"devicePassword": "pw", "deviceUsername": "u", "device": {"deviceCode": "X", "peripherals": []}, "deviceSettings": []}})"));
        enrol_file = (AppTest::dir.path() / "enrol").string();
    }
    // The enrolment file, if a test wants one, has to be written before this call, because the app
    // starts on it without further prompting. With no file it simply shows the registration
    // screen.
    std::unique_ptr<App> make_unregistered_app() {
        App::Options options;
        options.kiosk.session = std::make_unique<Session>(Session::Options{
            (AppTest::dir.path() / "data").string(), std::make_shared<MemoryCredentialStore>()});
        options.kiosk.api = this->options;
        // The registration exchange has its own time-outs and CA file, separate from the api
        // settings above, so both must be set for the test server.
        options.kiosk.registration.exchange.connect_timeout = 2s;
        options.kiosk.registration.exchange.read_timeout = 2s;
        options.kiosk.registration.exchange.extra_ca_file = pki.ca_file;
        options.registration.camera = test::fake_camera_options(camera);
        options.main_panel.camera = test::fake_camera_options(camera);
        // A probe that contacts nothing keeps itself out of the server's request list, which the
        // tests compare by position or expect to be empty.
        options.kiosk.heartbeat.probe = [] { return false; };
        options.kiosk.enrol_file = enrol_file;
        auto app = std::make_unique<App>(test::ui_runtime(), std::move(options));
        app->resize(1000, 600);
        app->show();
        app->splash_exit();
        return app;
    }
    // The temporary stream closes at the end of its statement, so the line is on disk before the
    // permissions change. They are replaced outright, which makes the result independent of the
    // umask.
    void write_enrol_file(const std::string& line, std::filesystem::perms perms) {
        std::ofstream(enrol_file) << line << "\n";
        std::filesystem::permissions(enrol_file, perms);
    }
    static constexpr auto PRIVATE =
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    std::string enrol_file;
};

TEST_F(EnrolmentTest, AGoodFileRegistersLikeAScannedCodeAndGoes) {
    // The same line scanned from a QR code, for comparison.
    const std::string line = std::string(ENROL_TOKEN) + "," + server.url();
    std::vector<test::RecordedRequest> scanned;
    {
        // This app runs in a scope of its own so that it is gone before its data folder is
        // deleted.
        auto app = make_unregistered_app();
        app->register_device_panel()->token_window()->qr_code_callback(line);
        ASSERT_TRUE(wait_until([&] { return app->main_panel() != nullptr; }));
        scanned = server.requests();
        set_next_answer("Yes");
        app->on_closing_main();
    }
    // Without this the second app would find the first one's registration and have no reason to
    // enrol.
    std::filesystem::remove_all(AppTest::dir.path() / "data");
    server.clear_requests();

    write_enrol_file(line, PRIVATE);
    LogCapture log;
    auto app = make_unregistered_app();
    ASSERT_TRUE(wait_until([&] { return app->main_panel() != nullptr; }));
    EXPECT_TRUE(app->session().registered());
    // Checked as soon as the attendance screen is there, so the file has to be removed before that
    // screen is shown.
    EXPECT_FALSE(std::filesystem::exists(enrol_file));
    const auto enrolled = server.requests();
    // Makes sure both lists hold the two requests that the loop below reads by index.
    ASSERT_GE(enrolled.size(), 2u);
    ASSERT_GE(scanned.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(enrolled[i].method, scanned[i].method);
        EXPECT_EQ(enrolled[i].path, scanned[i].path);
        EXPECT_EQ(enrolled[i].query, scanned[i].query);
        EXPECT_EQ(enrolled[i].header_names(), scanned[i].header_names());
        EXPECT_EQ(enrolled[i].header("Authorization"), scanned[i].header("Authorization"));
    }
    // The device description differs only in its fresh random codes.
    const auto keys = [](const std::string& body) {
        const Json device = Json::parse(body);
        std::vector<std::string> names;
        for (const auto& [k, v] : device.items())
            names.push_back(k);
        return names;
    };
    EXPECT_EQ(keys(enrolled[1].body), keys(scanned[1].body));
    for (const auto& text : log.lines())
        EXPECT_EQ(text.find(ENROL_TOKEN), std::string::npos) << text;
    set_next_answer("Yes");
    app->on_closing_main();
}

TEST_F(EnrolmentTest, ARefusedTokenTakesTheFileAndAnUnreachableServerKeepsIt) {
    // Drops the accepting replies set by the constructor, so the 401 is the answer the token gets.
    server.clear_script();
    server.script("POST", "/oauth/token", Reply::json(401, "{}"));
    write_enrol_file(std::string(ENROL_TOKEN) + "," + server.url(), PRIVATE);
    {
        LogCapture log;
        auto app = make_unregistered_app();
        ASSERT_TRUE(wait_until([&] {
            return app->register_device_panel()->notification_str().get() == "Invalid Token!";
        }));
        // The file must already be gone when the message appears. The server has judged this
        // token, so keeping it would only repeat the refusal at the next start.
        EXPECT_FALSE(std::filesystem::exists(enrol_file));
        EXPECT_FALSE(app->session().registered());
        for (const auto& text : log.lines())
            EXPECT_EQ(text.find(ENROL_TOKEN), std::string::npos) << text;
    }

    // Nothing listens at this address, so no server has seen the token and the file must stay for
    // another try.
    write_enrol_file(std::string(ENROL_TOKEN) + ",https://127.0.0.1:1", PRIVATE);
    auto app = make_unregistered_app();
    ASSERT_TRUE(wait_until([&] {
        return app->register_device_panel()->notification_str().get() ==
               "Cannot connect to server!";
    }));
    EXPECT_TRUE(std::filesystem::exists(enrol_file));
    EXPECT_EQ(app->centralWidget(), app->register_device_panel());

    // The operator then tries a token of their own, which the server refuses:
    // that refusal is not the file's.
    auto* panel = app->register_device_panel();
    panel->notification_str().set("");
    panel->back_press();
    panel->token_window()->entry_token()->setText("11112222");
    panel->token_window()->btn_continue()->click();
    panel->url_window()->entry_hostname()->setText(QString::fromStdString(server.url()));
    panel->url_window()->progress_register()->click();
    ASSERT_TRUE(wait_until([&] { return panel->notification_str().get() == "Invalid Token!"; }));
    EXPECT_TRUE(std::filesystem::exists(enrol_file));
}

// The single-use token goes only once the registration it bought is kept.
TEST_F(EnrolmentTest, AFileStaysWhenTheRegistrationCannotBeStored) {
    write_enrol_file(std::string(ENROL_TOKEN) + "," + server.url(), PRIVATE);
    // The data folder's place is taken by a file: no session file can be written.
    std::ofstream(AppTest::dir.path() / "data") << "in the way";
    LogCapture log;
    auto app = make_unregistered_app();
    ASSERT_TRUE(wait_until([&] { return app->main_panel() != nullptr; }));
    EXPECT_TRUE(log.any_contains("The registration could not be stored; the enrolment file"));
    EXPECT_TRUE(std::filesystem::exists(enrol_file));
    set_next_answer("Yes");
    app->on_closing_main();
}

// The file rules are the reader's (its own table); here, that the kiosk
// leaves such a file alone and shows the registration screen.
TEST_F(EnrolmentTest, FilesThatAreNotRightAreLeftAloneWithAWarning) {
    namespace fs = std::filesystem;
    const std::string line = std::string(ENROL_TOKEN) + "," + server.url();
    // Each row makes one faulty file and gives part of the warning it must cause: one has a
    // correct line but mode 0640, the other has private permissions but a bare word for its URL.
    const struct {
        const char* name;
        std::function<void()> make;
        const char* warning;
    } cases[] = {
        {"group-readable", [&] { write_enrol_file(line, PRIVATE | fs::perms::group_read); },
         "may be read by group or others"},
        {"not a URL", [&] { write_enrol_file(std::string(ENROL_TOKEN) + ",server", PRIVATE); },
         "does not name a usable server URL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(enrol_file);
        c.make();
        // Empties the list so that the check for no requests covers this row alone.
        server.clear_requests();
        LogCapture log;
        auto app = make_unregistered_app();
        // A fixed wait, because a request that must not happen gives no event to wait for.
        wait_ms(300);
        EXPECT_TRUE(log.any_contains(c.warning));
        // This message would mean a connection had been tried; a file that breaks the rules has to
        // be turned down before that.
        EXPECT_FALSE(log.any_contains("Enrolment did not reach the server"));
        EXPECT_TRUE(fs::exists(enrol_file));
        EXPECT_NE(app->register_device_panel()->token_window(), nullptr);
        EXPECT_TRUE(server.requests().empty());
        for (const auto& text : log.lines())
            EXPECT_EQ(text.find(ENROL_TOKEN), std::string::npos) << text;
    }
    fs::remove_all(enrol_file);
}

}  // namespace
}  // namespace kestro
