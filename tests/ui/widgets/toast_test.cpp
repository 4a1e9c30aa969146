#include "ui/widgets/toast.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QThread>

#include "core/threading/observable.h"

#include "qt_wait.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;
using test::ManualClock;

TEST(Toast, HidesTwoSecondsAfterTheLatestMessage) {
    test::ManualClock clock;
    QWidget screen;
    screen.resize(400, 300);
    auto* toast = new Toast(&screen, test::ui_runtime().ui());
    screen.show();
    EXPECT_FALSE(toast->isVisible());
    toast->show_message("Invalid Token!");
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->text(), "Invalid Token!");
    // What an assistive tool reads of it (announced with an alert event).
    EXPECT_EQ(toast->accessibleName(), "Invalid Token!");
    EXPECT_EQ(toast->geometry().center().y(), 240);  // 80 % of the height
    clock.advance(1200ms);
    toast->show_message("Invalid Token!");  // the same text again restarts the clock
    clock.advance(1200ms);
    EXPECT_TRUE(toast->isVisible());
    clock.advance(799ms);
    EXPECT_TRUE(toast->isVisible());
    clock.advance(1ms);
    EXPECT_FALSE(toast->isVisible());
    EXPECT_FALSE(toast->hiding_pending());
}

// In the smallest window a long message wraps to the screen's width and
// stays clear of what must stay visible: the Capture bar at the bottom, a
// form above it when there is room.
TEST(Toast, WrapsAndCoversNeitherTheBarNorTheForm) {
    QWidget screen;
    screen.resize(560, 330);
    auto* toast = new Toast(&screen, test::ui_runtime().ui(),
                            {.relative_y = 0.7,
                             .padding_x = 60,
                             .padding_y = 10,
                             .corner_radius = 0,
                             .font_size = 20,
                             .text_color = "white",
                             .background = "red",
                             .margin = 10,
                             .bottom_clear = 86,
                             .keep_below = nullptr});
    screen.show();
    toast->show_message(
        "The server did not answer in time. The punch may have been recorded; check with "
        "your administrator before trying again.");
    const QRect bar(0, screen.height() - 86, screen.width(), 86);
    EXPECT_LE(toast->width(), screen.width() - 20);
    EXPECT_GE(toast->x(), 10);
    EXPECT_FALSE(toast->geometry().intersects(bar))
        << toast->geometry().y() << "+" << toast->height();
    EXPECT_GE(toast->y(), 0);
    toast->show_message("User not found!");  // short again: one line, centred
    EXPECT_FALSE(toast->wordWrap());
    EXPECT_NEAR(toast->geometry().center().x(), screen.width() / 2.0, 1);

    QWidget form_screen;
    form_screen.resize(800, 500);
    auto* form = new QWidget(&form_screen);
    form->setGeometry(175, 20, 450, 420);
    auto* under = new Toast(&form_screen, test::ui_runtime().ui(), {.keep_below = form});
    form_screen.show();
    under->show_message("Invalid URL!");
    EXPECT_FALSE(under->geometry().intersects(form->geometry()));
    EXPECT_LE(under->geometry().bottom(), form_screen.height());
}

// As the screens wire it: their message, written by a worker, reaches the
// toast on the UI thread.
TEST(Toast, AScreensMessageFromAWorkerShowsIt) {
    QWidget screen;
    auto* toast = new Toast(&screen, test::ui_runtime().ui());
    auto message = std::make_shared<ObservableText>("", test::ui_runtime().ui());
    const Subscription shown = message->observe([toast](const std::string& text) {
        EXPECT_EQ(QThread::currentThread(), toast->thread());
        toast->show_message(text);
    });
    screen.show();
    std::atomic<bool> done = false;
    std::thread worker([&] {
        message->set("from worker");
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->text(), "from worker");
}

}  // namespace
}  // namespace kestro
