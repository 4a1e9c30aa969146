#include "ui/panels/attendance_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "log_capture.h"
#include "qt_wait.h"
#include "sample_events.h"
#include "ui/style/style.h"

namespace kestro {
namespace {

using test::LogCapture;
using test::report;

TEST(ActivityList, NewestFirstAndUnreadableTimesShownAsSent) {
    auto events = std::make_shared<EventList>();
    auto photos = std::make_shared<PhotoCache>();
    AttendancePanel panel(nullptr, events, photos);
    EXPECT_TRUE(panel.showing_no_events());
    events->emplace_back(report("CHECKIN", "A"), nullptr);
    panel.update_view();
    EXPECT_FALSE(panel.showing_no_events());
    ASSERT_EQ(panel.model()->rowCount(), 1);
    events->emplace_back(report("CHECKOUT", "B"), nullptr);
    events->emplace_back(report("CHECKIN", "Bad", "not a time"), nullptr);
    events->emplace_back(report("BREAK", "C"), nullptr);
    // Three events wait for this one update, the unreadable time in the middle, so the update has
    // to carry on past it. Capturing starts after the appends, which ties the warning to
    // update_view().
    LogCapture log;
    panel.update_view();
    EXPECT_TRUE(log.any_contains("warning Result card with the event time as sent"));
    events->emplace_back(report("CHECKIN", "D"), nullptr);
    panel.update_view();
    std::vector<QString> names;
    for (int r = 0; r < panel.model()->rowCount(); ++r)
        names.push_back(panel.model()->card(r).name_line);
    // A recorded event stays in the list, its time as the server wrote it.
    EXPECT_EQ(names, (std::vector<QString>{"D Doe (E1)", "C Doe (E1)", "Bad Doe (E1)", "B Doe (E1)",
                                           "A Doe (E1)"}));
    // Appended third of five, so two newer events sit above it.
    EXPECT_EQ(panel.model()->card(2).time_line, "not a time");
    // Every entry for the same thumbnail shares one decoded photo.
    EXPECT_EQ(photos->size(), 0u);
}

// A keyboard reaches the list with Tab and goes through its entries with the
// arrow keys; each entry says its event, person and time, and the one the
// keyboard is on wears the focus ring.
TEST(ActivityList, ReachedByTabEntriesNamedCurrentOneRinged) {
    auto events = std::make_shared<EventList>();
    for (const char* name : {"A", "B", "C"})
        events->emplace_back(report("CHECKIN", name), nullptr);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    column->addWidget(before);
    auto* panel = new AttendancePanel(&window, events, std::make_shared<PhotoCache>());
    column->addWidget(panel);
    panel->update_view();
    window.resize(500, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    before->setFocus();
    QListView* list = panel->list();
    const auto picture = [&] { return list->viewport()->grab().toImage(); };
    const QImage unfocused = picture();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(test::wait_until([&] { return list->hasFocus(); }));
    ASSERT_TRUE(list->currentIndex().isValid());
    EXPECT_EQ(list->currentIndex().row(), 0);
    const QString first = list->currentIndex().data(Qt::AccessibleTextRole).toString();
    EXPECT_TRUE(first.startsWith("Check-in, C Doe (E1), ")) << first.toStdString();
    const QRect row = list->visualRect(list->currentIndex());
    const QImage ringed = picture();
    bool ring = false;
    for (int x = row.left(); x < row.right() && !ring; ++x)
        ring = ringed.pixelColor(x, row.top() + 3) != unfocused.pixelColor(x, row.top() + 3);
    EXPECT_TRUE(ring) << "no focus ring on the current entry";
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 1);
    EXPECT_TRUE(list->currentIndex().data(Qt::AccessibleTextRole).toString().contains("B Doe"));
    // A tap does not take the focus into the list.
    before->setFocus();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_TRUE(before->hasFocus());
}

// At the design size and scaled for a full-screen 1080p kiosk: each entry
// stays inside its row (nothing spills over the line between two), and the
// list shows whole entries only.
TEST(ActivityList, EntriesKeepToTheirRowsAndShowWhole) {
    for (const double scale : {1.0, 1.8}) {
        SCOPED_TRACE(scale);
        style::set_scale(scale);
        auto events = std::make_shared<EventList>();
        for (const char* name : {"A", "B", "C", "D"})
            events->emplace_back(report("CHECKIN", name), nullptr);
        AttendancePanel panel(nullptr, events, std::make_shared<PhotoCache>());
        panel.update_view();
        panel.resize(panel.width(), style::px(380));
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        QListView* list = panel.list();
        const QImage picture = list->viewport()->grab().toImage();
        const QColor background = picture.pixelColor(picture.width() - 1, 0);
        const int row_height = list->visualRect(list->model()->index(0, 0)).height();
        EXPECT_EQ(list->viewport()->height() % row_height, 0) << list->viewport()->height();
        EXPECT_GE(list->viewport()->height(), row_height);
        for (int r = 0; r + 1 < list->model()->rowCount(); ++r) {
            const QRect rect = list->visualRect(list->model()->index(r, 0));
            if (rect.bottom() >= picture.height())
                break;
            int foreign = 0;
            for (int x = 0; x < picture.width(); ++x)
                foreign += picture.pixelColor(x, rect.bottom()) != background ? 1 : 0;
            EXPECT_EQ(foreign, 0) << "entry " << r << " spills over its row's edge";
        }
    }
    style::set_scale(1.0);
}

}  // namespace
}  // namespace kestro
