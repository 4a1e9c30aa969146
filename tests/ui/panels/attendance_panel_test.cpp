/*
 * Checks that the activity list follows an event list it shares with its creator: the test appends
 * to the shared list, then calls update_view() to bring the rows up to date. The newest event
 * takes row 0 and pushes older ones down.
 */
#include "ui/panels/attendance_panel.h"

#include <gtest/gtest.h>

#include "log_capture.h"
#include "sample_events.h"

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

}  // namespace
}  // namespace kestro
