/*
 * Checks how the interface language is chosen, that switching it changes the texts a user sees,
 * and that those texts still fit their widgets. The first test drives the choice through
 * environment variables alone. The other two call use_language before building real screens, so
 * the widgets are created in the language under test. The fit test walks the registration and
 * attendance screens through their states with a fake camera and scripted server replies,
 * measuring the visible widgets at each stop. Language, scale and environment belong to the whole
 * process, so the tests end by putting them back to English, 1.0 and unset.
 */
#include "ui/i18n/languages.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdlib>

#include "core/attendance/face_capture.h"
#include "fake_frame_source.h"
#include "qt_wait.h"
#include "screen_fixture.h"
#include "ui/confirm_dialog.h"
#include "ui/panels/camera_view.h"
#include "ui/panels/header.h"
#include "ui/panels/main_panel.h"
#include "ui/panels/register_device.h"
#include "ui/panels/result_view.h"
#include "ui/panels/token_window.h"
#include "ui/style/style.h"
#include "ui/widgets/progress_button.h"
#include "ui/widgets/toast.h"

namespace kestro {
namespace {

// Each row is a complete environment and the language it must give. The setting wins if it names a
// catalogued language, otherwise the locale variables are consulted in the order LC_ALL,
// LC_MESSAGES, LANG. The first one set decides even when it leads to English: with LC_ALL at
// "C.UTF-8" the French LC_MESSAGES is not reached and the answer is "en".
TEST(Languages, FromTheSettingOrTheLocale) {
    const struct {
        const char* kestro_language;  // nullptr: unset
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        const char* expected;
    } cases[] = {
        {"es", nullptr, nullptr, "de_DE.UTF-8", "es"},
        {"pt-BR", nullptr, nullptr, nullptr, "pt"},
        {"xx", nullptr, nullptr, "pl_PL.UTF-8", "pl"},       // not catalogued: the locale
        {nullptr, nullptr, "fr_FR.UTF-8", "de_DE", "fr"},    // LC_MESSAGES before LANG
        {nullptr, "C.UTF-8", "fr_FR.UTF-8", "de_DE", "en"},  // LC_ALL decides, English
        {nullptr, nullptr, nullptr, "it_IT.UTF-8", "en"},    // not catalogued
        {nullptr, nullptr, nullptr, nullptr, "en"},
    };
    // A null value has to remove the variable, not leave it alone, or a value from the previous
    // row would still be in force. The 1 makes setenv overwrite what is already there.
    const auto put = [](const char* name, const char* value) {
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    for (const auto& c : cases) {
        put("KESTRO_LANGUAGE", c.kestro_language);
        put("LC_ALL", c.lc_all);
        put("LC_MESSAGES", c.lc_messages);
        put("LANG", c.lang);
        EXPECT_EQ(default_language(), c.expected)
            << (c.kestro_language ? c.kestro_language : "-") << " " << (c.lang ? c.lang : "-");
    }
    // Later tests in this process then start with none of the four set, whatever the last row was.
    for (const char* name : {"KESTRO_LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        unsetenv(name);
}

// Each catalogue is embedded and turns the screens' texts, the core's
// messages and the dates into its language; English takes it all back.
TEST(Languages, CataloguesChangeEveryKindOfText) {
    // English comes last on purpose: it shows that a loaded catalogue can be taken back out, and
    // it leaves English current for the checks after the loop. Its message is compared with the
    // source constant itself, since English is the untranslated text.
    const struct {
        const char* code;
        const char* capture_hint;
        const char* message;
        const char* yes;
        const char* date;
    } cases[] = {
        {"es", "Leer QR", "¡No hay conexión con el servidor!", "Sí",
         "miércoles, 16 de diciembre de 2026"},
        {"de", "QR scannen", "Server nicht erreichbar!", "Ja", "Mittwoch, 16. Dezember 2026"},
        {"fr", "Scanner le QR", "Connexion au serveur impossible\u00a0!", "Oui",
         "mercredi 16 décembre 2026"},
        {"pl", "Skanuj QR", "Brak połączenia z serwerem!", "Tak", "środa, 16 grudnia 2026"},
        {"pt", "Ler QR", "Sem ligação ao servidor!", "Sim", "quarta-feira, 16 de dezembro de 2026"},
        {"en", "Scan QR", CANNOT_CONNECT_MESSAGE, "Yes", "Wednesday, December 16, 2026"},
    };
    // The fields of std::tm are offsets: years count from 1900 and months from 0, so 11 is
    // December. Nothing here normalises the struct, so the weekday must be given by hand and agree
    // with the date; 3 is Wednesday, counting from Sunday as 0.
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 16;
    t.tm_wday = 3;
    t.tm_hour = 15;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Must come before the window and the dialog are built, as their texts are read straight
        // after construction.
        ASSERT_TRUE(use_language(c.code));
        EXPECT_EQ(current_language(), c.code);
        auto camera = std::make_shared<test::FakeCamera>();
        TokenWindow window(nullptr, test::ui_runtime(), test::fake_camera_options(camera));
        EXPECT_EQ(window.btn_scan()->text(), QString::fromUtf8(c.capture_hint));
        EXPECT_EQ(translated(CANNOT_CONNECT_MESSAGE), QString::fromUtf8(c.message));
        QuestionDialog box(nullptr, "t", "m");
        EXPECT_EQ(box.buttons()[1]->text(), QString::fromUtf8(c.yes));
        // The date is asked for with an explicit language code; the second of the pair is the date
        // text.
        EXPECT_EQ(clock_texts(t, c.code).second, c.date);
    }
    // A language without a catalogue is refused and the current one stays, here the "en" of the
    // last row.
    EXPECT_FALSE(use_language("it"));
    EXPECT_EQ(current_language(), "en");
}

// Every text of every screen fits the widget it is in, in every language, at
// the smallest window and at full HD full screen (the layout's scale): a
// button or a one-line label as wide as its text needs, a wrapped label as
// tall as its lines need.
// A check-out of someone whose name is as long as names get at a door.
constexpr const char* LONG_NAME_CHECKOUT =
    R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": {"eventLog": )"
    R"({"eventType": "CHECKOUT", "eventTime": "2024-03-05 17:00:00", "eventTimeZone": 0, )"
    R"("eventId": 2, "person": {"systemId": "S9", "firstName": "Małgorzata", )"
    R"("lastName": "Brzęczyszczykiewicz", "employeeCode": "E123456", )"
    R"("modifiedAt": "2024-01-01 00:00:00"}}}})";

// Adds the measuring of texts to the screen fixture, which supplies the session, the scripted
// server and the fake camera.
class FitTest : public test::ScreenFixture {
  protected:
    // "label 'text' needs N px, has M" for each text of `screen` that does not fit.
    static std::vector<std::string> cut_texts(QWidget* screen) {
        std::vector<std::string> cut;
        for (QWidget* widget : screen->findChildren<QWidget*>()) {
            // Hidden widgets may never have been laid out, so their sizes say nothing about what a
            // user sees; those a pixel wide or less are passed over too.
            if (!widget->isVisible() || widget->width() <= 1)
                continue;
            QString text;
            int needed = 0;
            int has = 0;
            if (auto* button = qobject_cast<QPushButton*>(widget)) {
                // The size hint includes the button's own padding and frame, so a text that fits
                // only by eating into them counts as cut.
                text = button->text();
                needed = button->sizeHint().width();
                has = button->width();
            } else if (auto* label = qobject_cast<QLabel*>(widget)) {
                text = label->text();
                // A wrapped label can always break its lines to suit the width, so what can run
                // out is height: the height its lines need at the present width is set against the
                // one it has.
                if (label->wordWrap()) {
                    needed = label->heightForWidth(label->width());
                    has = label->height();
                } else {
                    needed = label->sizeHint().width();
                    has = label->width();
                }
            } else if (auto* entry = qobject_cast<QLineEdit*>(widget)) {
                // For an entry it is the placeholder that is translated, so that is measured, not
                // what was typed.
                text = entry->placeholderText();
                needed = entry->fontMetrics().horizontalAdvance(text);
                has = entry->contentsRect().width();
            }
            // Widgets of other kinds leave the text empty and drop out here. An exact fit passes:
            // 120 needed of 120 is fine, while 121 of 120 is reported.
            if (!text.isEmpty() && needed > has) {
                cut.push_back(widget->metaObject()->className() + std::string(" '") +
                              text.toStdString() + "' needs " + std::to_string(needed) +
                              " px, has " + std::to_string(has));
            }
        }
        return cut;
    }
};

TEST_F(FitTest, EveryTextFitsInEveryLanguage) {
    register_session();
    DataService service(session, options);
    const struct {
        QSize size;
        // For full HD that is 1080 / 600 = 1.8; the two smaller windows keep the design scale of
        // 1.0.
        double scale;  // as full screen sets it: the screen's height / 600
    } sizes[] = {{{800, 500}, 1.0}, {{1000, 600}, 1.0}, {{1920, 1080}, 1.8}};
    for (const Language& language : LANGUAGES) {
        ASSERT_TRUE(use_language(language.code));
        for (const auto& at : sizes) {
            SCOPED_TRACE(std::string(language.code) + " at " + std::to_string(at.size.width()));
            // Set before the screens are built, so that they are constructed at this scale.
            style::set_scale(at.scale);
            {
                // The inner scope destroys the registration screen before the attendance screen is
                // built.
                RegistrationScreenOptions o;
                o.camera = camera_options();
                RegistrationDesk desk(test::ui_runtime());
                RegisterDevicePanel registration(nullptr, desk, o);
                registration.resize(at.size);
                registration.show();
                test::process_events();
                EXPECT_EQ(cut_texts(&registration), std::vector<std::string>{}) << "token view";
                // The QR scanner over it.
                registration.token_window()->btn_scan()->click();
                test::process_events();
                EXPECT_EQ(cut_texts(&registration), std::vector<std::string>{}) << "QR scanner";
                // Escape goes to whichever widget has the focus, and leaves the scanner so that
                // the token can be typed in the view beneath.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                test::process_events();
                registration.token_window()->entry_token()->setText("24681357");
                registration.token_window()->btn_continue()->click();
                test::process_events();
                ASSERT_NE(registration.url_window(), nullptr);
                EXPECT_EQ(cut_texts(&registration), std::vector<std::string>{}) << "address view";
            }
            {
                auto o = main_options();
                o.languages = {"en", "es", "de", "fr", "pl", "pt"};
                const auto kiosk = make_kiosk(service);
                MainPanel screen(nullptr, *kiosk, std::move(o));
                screen.resize(at.size);
                screen.show();
                // An attempt needs a frame: capturing before the first picture does nothing, so
                // the capture below would fail without this wait.
                ASSERT_TRUE(
                    test::wait_until([&] { return screen.camera_view()->preview()->has_image(); }));
                test::process_events();
                EXPECT_EQ(cut_texts(&screen), std::vector<std::string>{}) << "attendance";

                // A verdict card with a long name, then a refusal's toast.
                server.clear_script();
                server.script("POST", "/oauth/token", test::Reply::json(200, test::TOKEN_REPLY));
                server.script("POST", "/api/device/v5/registerevent",
                              test::Reply::json(200, LONG_NAME_CHECKOUT));
                ASSERT_TRUE(screen.camera_view()->capture_image());
                const auto cards = [&] { return screen.findChildren<ResultView*>(); };
                ASSERT_TRUE(test::wait_until([&] { return cards().size() == 1; }, 10000));
                // Each verdict takes the screen back to the default language: the
                // language under test again, checked once its layout has settled.
                const auto back_in_language = [&] {
                    ASSERT_TRUE(use_language(language.code));
                    // The result is ignored on purpose. If the layout does not settle within 2 s,
                    // the comparison after the call fails and lists the texts that are cut, which
                    // tells more than a timeout.
                    test::wait_until(
                        [&] {
                            test::process_events();
                            return cut_texts(&screen).empty();
                        },
                        2000);
                };
                back_in_language();
                EXPECT_EQ(cut_texts(&screen), std::vector<std::string>{}) << "verdict card";
                // Drops the replies of the first attempt, so that the second is answered with the
                // refusal.
                server.clear_script();
                server.script("POST", "/oauth/token", test::Reply::json(200, test::TOKEN_REPLY));
                server.script("POST", "/api/device/v5/registerevent",
                              test::Reply::json(
                                  200, R"({"statusDescription": "", )"
                                       R"("statusCode": "NO_MATCH_FOUND", "returnValue": null})"));
                // Repeated until an attempt starts, as the previous one may still be finishing
                // when its card is already up.
                ASSERT_TRUE(
                    test::wait_until([&] { return screen.camera_view()->capture_image(); }));
                ASSERT_TRUE(test::wait_until(
                    [&] { return screen.camera_view()->toast()->isVisible(); }, 10000));
                back_in_language();
                EXPECT_EQ(cut_texts(&screen), std::vector<std::string>{}) << "toast";

                // The questions, the longest of each.
                for (const auto& [title, message] :
                     {std::pair{"Re-Register",
                                QCoreApplication::translate(
                                    "kestro::App", "Are you sure, you want to unregister?") +
                                    "\n\n" +
                                    QCoreApplication::translate(
                                        "kestro::App", "%1 punches not yet sent will be deleted.")
                                        .arg(999)},
                      std::pair{"Exit?",
                                QCoreApplication::translate(
                                    "kestro::App", "Do you want to close the program?")}}) {
                    // The title is still the source text here and is translated on the spot, which
                    // lets the failure message name the question in English under any language.
                    // The message arrives translated, with 999 put in for %1 after translation to
                    // give a three-digit count.
                    QuestionDialog question(
                        &screen, QCoreApplication::translate("kestro::App", title), message);
                    question.show();
                    test::process_events();
                    EXPECT_EQ(cut_texts(&question), std::vector<std::string>{}) << title;
                    question.reject();
                }
                // Called while the kiosk and the service the screen refers to are still alive;
                // both outlive the screen.
                screen.dispose_view();
            }
        }
    }
    // Scale and language would otherwise carry over into whichever test runs next in this process.
    style::set_scale(1.0);
    ASSERT_TRUE(use_language("en"));
}

}  // namespace
}  // namespace kestro
