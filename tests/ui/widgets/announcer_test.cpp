#include "ui/widgets/announcer.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QSignalSpy>

#include "qt_wait.h"

namespace kestro {
namespace {

// A screen reader hears each change of the line once, never two within
// two seconds: what comes sooner waits, and only the newest text goes out.
TEST(Announcer, OncePerChangeAndNeverTwoWithinTheGap) {
    test::ManualClock clock;
    QWidget screen;
    auto* announcer = new Announcer(&screen, test::ui_runtime().ui());
    screen.show();
    QSignalSpy said(announcer, &Announcer::announced);
    announcer->say("Come closer");
    ASSERT_EQ(said.count(), 1);
    EXPECT_EQ(announcer->said(), "Come closer");
    // An alert that shows, with the text as its name.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(announcer);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::AlertMessage);
    EXPECT_EQ(face->text(QAccessible::Name), "Come closer");
    EXPECT_TRUE(announcer->isVisible());

    announcer->say("Come closer");  // no change: nothing
    announcer->say("Hold still");   // within the gap: waits...
    announcer->say("Ready");        // ...and is replaced by the newest
    clock.advance(Announcer::MIN_GAP - std::chrono::milliseconds(1));
    EXPECT_EQ(said.count(), 1);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(said.count(), 2);
    EXPECT_EQ(announcer->said(), "Ready");
    clock.advance(Announcer::MIN_GAP * 2);
    EXPECT_EQ(said.count(), 2);
    // A change back within the gap to what was last said is no change.
    announcer->say("Ready");
    EXPECT_EQ(said.count(), 2);
}

// Held (a verdict card was just read out): the next line waits the gap,
// then goes out; it never cuts the verdict off.
TEST(Announcer, AHoldLetsWhatWasJustReadFinish) {
    test::ManualClock clock;
    QWidget screen;
    auto* announcer = new Announcer(&screen, test::ui_runtime().ui());
    screen.show();
    QSignalSpy said(announcer, &Announcer::announced);
    announcer->hold();
    announcer->say("Done");
    clock.advance(Announcer::MIN_GAP / 2);
    EXPECT_EQ(said.count(), 0);
    clock.advance(Announcer::MIN_GAP / 2);
    ASSERT_EQ(said.count(), 1);
    EXPECT_EQ(announcer->said(), "Done");
}

}  // namespace
}  // namespace kestro
