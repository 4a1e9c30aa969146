/*
 * Checks the footer at two levels. The first test calls footer_layout directly, which turns a
 * width, a height, a FooterState and font metrics into an ordered list of elements. The second
 * drives a FooterPanel built on a registered session and reads back what it drew, logged and
 * exposes to assistive tools. Both find elements by index, so inserting or reordering one in the
 * layout shifts the expectations here.
 */
#include "ui/panels/footer.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include "log_capture.h"
#include "screen_fixture.h"
#include "ui/style/palette.h"

namespace kestro {
namespace {

// The x positions up to the server URL (10, 36, 48, 74) come before any text has been measured, so
// they can be fixed numbers. What follows depends on text widths and is checked by name or through
// the same metrics.
TEST(Footer, ElementPositionsAtHeight56) {
    QFont font(palette::FONT);
    font.setPointSize(15);
    const QFontMetrics metrics(font);
    FooterState state;
    state.server_url = "https://srv:9999/";
    state.assignee = "All Users";
    state.version = "6.3.0.710";
    const auto elements = footer_layout(1000, 56, state, metrics);
    ASSERT_EQ(elements.size(), 11u);
    EXPECT_EQ(elements[0].name, "network");
    EXPECT_EQ(elements[0].x, 10);
    EXPECT_EQ(elements[0].y, 20);
    EXPECT_EQ(elements[1].name, "separator");
    EXPECT_EQ(elements[1].x, 36);
    EXPECT_EQ(elements[2].name, "onpremise");
    EXPECT_EQ(elements[2].x, 48);
    EXPECT_EQ(elements[3].name, state.server_url);
    EXPECT_EQ(elements[3].x, 74);
    EXPECT_EQ(elements[3].y, 14);
    EXPECT_EQ(elements[5].name, "group");
    EXPECT_EQ(elements[6].name, "All Users");
    EXPECT_EQ(elements[8].name, "offline");
    // Nothing heard of the server yet; then its state.
    EXPECT_EQ(elements[9].name, QString::fromUtf8("Connecting\u2026"));
    // The version is anchored to the right edge: its text ends 10 px short of the width, at 990
    // here.
    EXPECT_EQ(elements[10].x, 1000 - metrics.horizontalAdvance("6.3.0.710") - 10);
    state.server_heard = true;
    EXPECT_EQ(footer_layout(1000, 56, state, metrics)[9].name, "Offline");
    state.network = false;
    state.server = true;  // both flags drawn as they are
    const auto other = footer_layout(300, 56, state, metrics);
    EXPECT_EQ(other[0].name, "no_network");
    EXPECT_EQ(other[9].name, "Online");
    EXPECT_LT(other[10].x, other[9].x);  // too narrow: the version overlaps

    // A clock far off follows the state; where it does not fit beside the
    // version, the version gives way.
    state.clock = "Clock 1 h 02 min ahead";
    // Each notice adds one element between the server state and the version: 11 + 2 = 13, with the
    // version moved from index 10 to 12.
    state.waiting = 3;
    const auto wide = footer_layout(1000, 56, state, metrics);
    ASSERT_EQ(wide.size(), 13u);
    EXPECT_EQ(wide[10].name, "3 waiting");
    EXPECT_EQ(wide[11].name, state.clock);
    // What the operator should act on stands out; the rest does not.
    EXPECT_TRUE(wide[10].warning && wide[11].warning);
    EXPECT_FALSE(wide[9].warning || wide[6].warning || wide[12].warning);
    EXPECT_EQ(wide[11].x, wide[10].x + wide[10].width + 10);
    EXPECT_EQ(wide[12].name, "6.3.0.710");
    // At 700 px the version is left out and both notices stay, hence 12. Without notices it was
    // kept even at 300 px, overlapping.
    const auto narrow = footer_layout(700, 56, state, metrics);
    ASSERT_EQ(narrow.size(), 12u);
    EXPECT_EQ(narrow.back().name, state.clock);
}

using FooterScreenTest = test::ScreenFixture;
using test::LogCapture;

TEST_F(FooterScreenTest, FooterShowsAssigneeAndFlags) {
    struct Case {
        std::string device;
        QString icon;
        QString text;
    };
    // The last case assigns both a group and a user: the user wins.
    for (
        const auto& c :
        {Case{"", "group", "All Users"},
         Case{R"("assignedGroup": {"groupCode": "FRONT"}, )", "group", "FRONT"},
         Case{
             R"("assignedGroup": {"groupCode": "FRONT"}, "assignedUser": {"firstName": "Ann", "lastName": "Lee"}, )",
             "person", "Ann Lee"}}) {
        register_session("[]", c.device);
        DataService service(session, options);
        const auto kiosk = make_kiosk(service);
        FooterPanel footer(nullptr, *kiosk, "6.3.0.710");
        footer.resize(1000, FOOTER_SIZE);
        footer.update_ui();
        ASSERT_GE(footer.drawn().size(), 7u);
        EXPECT_EQ(footer.drawn()[5].name, c.icon);
        EXPECT_EQ(footer.drawn()[6].name, c.text);
        LogCapture log;
        // Read after update_ui, so that only the redraw from the status update is counted.
        const int before = footer.redraws();
        footer.update_server_status(false);  // unchanged value: still logged and redrawn
        EXPECT_TRUE(log.contains("info Update Server status"));
        EXPECT_EQ(footer.redraws(), before + 1);
        footer.update_network(false);
        EXPECT_EQ(footer.drawn()[0].name, "no_network");
        // The painted line, as an assistive tool reads it.
        EXPECT_EQ(footer.accessibleName(), "Status");
        // "Offline" and not "Connecting…": the update_server_status(false) above counts as having
        // heard of the server.
        EXPECT_EQ(footer.accessibleDescription(), "No network, " +
                                                      QString::fromStdString(server.url()) + ", " +
                                                      c.text + ", Offline, 6.3.0.710");
    }
}

}  // namespace
}  // namespace kestro
