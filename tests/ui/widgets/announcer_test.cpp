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
    QWidget screen;
    auto* announcer = new Announcer(&screen);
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
    EXPECT_EQ(said.count(), 1);
    ASSERT_TRUE(test::wait_until([&] { return said.count() == 2; }, 3000));
    EXPECT_EQ(announcer->said(), "Ready");
    test::wait_ms(Announcer::MIN_GAP.count() + 200);
    EXPECT_EQ(said.count(), 2);
    // A change back within the gap to what was last said is no change.
    announcer->say("Ready");
    EXPECT_EQ(said.count(), 2);
}

// Held (a verdict card was just read out): the next line waits the gap,
// then goes out; it never cuts the verdict off.
TEST(Announcer, AHoldLetsWhatWasJustReadFinish) {
    QWidget screen;
    auto* announcer = new Announcer(&screen);
    screen.show();
    QSignalSpy said(announcer, &Announcer::announced);
    announcer->hold();
    announcer->say("Done");
    test::wait_ms(Announcer::MIN_GAP.count() / 2);
    EXPECT_EQ(said.count(), 0);
    ASSERT_TRUE(test::wait_until([&] { return said.count() == 1; }, 3000));
    EXPECT_EQ(announcer->said(), "Done");
}

}  // namespace
}  // namespace kestro
