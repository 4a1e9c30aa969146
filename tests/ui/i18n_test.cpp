/*
 * Checks the choice of the interface language from the environment and the effect of switching it
 * on widget texts, core messages and dates. The first test only asks for the default language,
 * while the second changes the current one, which the whole process shares, and so has to finish
 * in English.
 */
#include "ui/i18n.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <cstdlib>

#include "core/attendance/face_capture.h"
#include "fake_frame_source.h"
#include "ui/confirm_dialog.h"
#include "ui/panels/header.h"
#include "ui/panels/token_window.h"

namespace kestro {
namespace {

TEST(Languages, FromTheSettingOrTheLocale) {
    // A row describes the complete environment. With "xx" as the setting and "pl_PL.UTF-8" in
    // LANG, the unknown setting is passed over and the result is "pl".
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
    // Null has to unset the variable, as an empty value would be a different case.
    const auto put = [](const char* name, const char* value) {
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    // Writing all four variables each time keeps the rows independent of their order.
    for (const auto& c : cases) {
        put("KESTRO_LANGUAGE", c.kestro_language);
        put("LC_ALL", c.lc_all);
        put("LC_MESSAGES", c.lc_messages);
        put("LANG", c.lang);
        EXPECT_EQ(default_language(), c.expected)
            << (c.kestro_language ? c.kestro_language : "-") << " " << (c.lang ? c.lang : "-");
    }
    // Leaves none of the test values behind for later tests.
    for (const char* name : {"KESTRO_LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        unsetenv(name);
}

// Each catalogue is embedded and turns the screens' texts, the core's
// messages and the dates into its language; English takes it all back.
TEST(Languages, CataloguesChangeEveryKindOfText) {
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
        {"fr", "Scanner le QR", "Connexion au serveur impossible !", "Oui",
         "mercredi 16 décembre 2026"},
        {"pl", "Skanuj QR", "Brak połączenia z serwerem!", "Tak", "środa, 16 grudnia 2026"},
        {"pt", "Ler QR", "Sem ligação ao servidor!", "Sim", "quarta-feira, 16 de dezembro de 2026"},
        {"en", "Scan QR", CANNOT_CONNECT_MESSAGE, "Yes", "Wednesday, December 16, 2026"},
    };
    // Years count from 1900 and months from 0. The weekday must agree with the date by hand, since
    // it is not computed here.
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 16;
    t.tm_wday = 3;
    t.tm_hour = 15;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_TRUE(use_language(c.code));
        EXPECT_EQ(current_language(), c.code);
        // Built after the switch, so the button's text is looked up in the new language.
        auto camera = std::make_shared<test::FakeCamera>();
        TokenWindow window(nullptr, test::fake_camera_options(camera));
        EXPECT_EQ(window.btn_scan()->text(), QString::fromUtf8(c.capture_hint));
        EXPECT_EQ(translated(CANNOT_CONNECT_MESSAGE), QString::fromUtf8(c.message));
        QuestionDialog box(nullptr, "t", "m");
        EXPECT_EQ(box.buttons()[1]->text(), QString::fromUtf8(c.yes));
        EXPECT_EQ(clock_texts(t, c.code).second, c.date);
    }
    // The refusal must not disturb the language set by the last row, so English has to remain
    // last.
    EXPECT_FALSE(use_language("it"));
    EXPECT_EQ(current_language(), "en");
}

}  // namespace
}  // namespace kestro
