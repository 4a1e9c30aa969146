#include "ui/panels/header.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

#include "log_capture.h"
#include "qt_wait.h"
#include "screen_fixture.h"
#include "temp_dir.h"
#include "ui/i18n/languages.h"

namespace kestro {
namespace {

using test::TempDir;

TEST(Header, ClockTexts) {
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 15;
    t.tm_wday = 2;
    t.tm_yday = 64;
    const auto [time, date] = clock_texts(t);
    EXPECT_EQ(time, "14:15:00 PM");
    EXPECT_EQ(date, "Tuesday, March 05, 2024");
}

// A German desktop: the clock keeps the English forms and AM/PM.
TEST(Header, ClockTextsIgnoreTheLocale) {
    TempDir locales;
    const std::string command =
        "localedef -i de_DE -f UTF-8 " + locales.str() + "/de_DE.UTF-8 >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "cannot build the de_DE.UTF-8 locale";
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ::setenv("LOCPATH", locales.str().c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 15;
    t.tm_hour = 6;
    t.tm_min = 9;
    t.tm_sec = 3;
    t.tm_wday = 2;
    char german[64];
    std::strftime(german, sizeof german, "%A", &t);
    const auto [time, date] = clock_texts(t);
    std::setlocale(LC_ALL, previous.c_str());
    ::unsetenv("LOCPATH");
    EXPECT_STREQ(german, "Dienstag");  // the locale really is German
    EXPECT_EQ(time, "06:09:03 AM");
    EXPECT_EQ(date, "Tuesday, December 15, 2026");
}

// Each tick lands just after a whole second, wherever the last one ended.
TEST(Header, ClockTicksOnTheSecond) {
    using namespace std::chrono;
    const system_clock::time_point second(seconds(1'800'000'000));
    const struct {
        milliseconds now;
        milliseconds tick;
    } cases[] = {{0ms, 1005ms}, {1ms, 1005ms}, {999ms, 1005ms}, {1004ms, 2005ms}, {1700ms, 2005ms}};
    for (const auto& c : cases) {
        EXPECT_EQ(next_clock_tick(second + c.now) - second, c.tick) << c.now.count();
    }
}

// Opaque widgets over the preview (the Capture bar, the guidance line) cost
// the UI thread more to paint than the picture does: neither a new frame nor
// a moving face outline may repaint them.

using HeaderScreenTest = test::ScreenFixture;
using test::LogCapture;
using test::wait_until;

TEST_F(HeaderScreenTest, HeaderClockRunsAndStopsPromptly) {
    register_session();
    DataService service(session, options);
    const auto kiosk = make_kiosk(service);
    HeaderPanel header(nullptr, *kiosk);
    EXPECT_TRUE(header.re_register_button()->isVisibleTo(&header));
    ASSERT_TRUE(wait_until([&] {
        return !header.time_label()->text().isEmpty() && !header.date_label()->text().isEmpty();
    }));
    EXPECT_TRUE(header.time_label()->text().endsWith("M"));  // "... AM" or "... PM"
    EXPECT_TRUE(header.date_label()->text().contains(", "));
    LogCapture log;
    QElapsedTimer timer;
    timer.start();
    header.dispose_view();
    EXPECT_LT(timer.elapsed(), 1100);
    EXPECT_TRUE(log.contains("info HeaderPanel dispose"));
}

// The buttons stay where a finger found them whatever language is chosen:
// each as wide as its longest text, so neither moves (German's and Polish's
// Re-Register are the longest, and the language button names the next one).
TEST_F(HeaderScreenTest, ButtonsKeepTheirPlaceInEveryLanguage) {
    register_session();
    DataService service(session, options);
    const auto kiosk = make_kiosk(service);
    HeaderPanel header(nullptr, *kiosk);
    header.set_languages({"en", "es", "de", "pl"});
    header.resize(1000, 60);
    header.show();
    QPushButton* re_register = header.re_register_button();
    QPushButton* language = header.language_button();
    ASSERT_NE(language, nullptr);
    const auto places = [&] {
        QApplication::processEvents();
        const auto on_header = [&](QWidget* w) {
            return QRect(w->mapTo(&header, QPoint(0, 0)), w->size());
        };
        return std::pair{on_header(re_register), on_header(language)};
    };
    ASSERT_TRUE(wait_until([&] { return re_register->isVisible(); }));
    const auto english = places();
    // Assistive tools list the buttons in the screen's order.
    QAccessibleInterface* panel =
        QAccessible::queryAccessibleInterface(re_register->parentWidget());
    ASSERT_NE(panel, nullptr);
    QStringList order;
    for (int i = 0; i < panel->childCount(); ++i) {
        const QString name = panel->child(i)->text(QAccessible::Name);
        if (!name.isEmpty())
            order << name;
    }
    EXPECT_EQ(order, (QStringList{QString::fromUtf8("English"), "Re-Register"}));
    for (const std::string code : {"es", "de", "pl", "en"}) {
        ASSERT_TRUE(use_language(code));
        ASSERT_TRUE(
            wait_until([&] { return re_register->text() != "" && places() == english; }, 500))
            << code << ": " << re_register->text().toStdString() << " at " << places().first.x()
            << ", language at " << places().second.x() << " (English " << english.first.x() << ", "
            << english.second.x() << ")";
        // Every text fits its button.
        EXPECT_LE(re_register->sizeHint().width(), re_register->width()) << code;
        EXPECT_LE(language->sizeHint().width(), language->width()) << code;
    }
    header.dispose_view();
}

}  // namespace
}  // namespace kestro
