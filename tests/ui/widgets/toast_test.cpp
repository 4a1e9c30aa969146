#include "ui/widgets/toast.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "qt_wait.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;
using test::ManualClock;

TEST(Toast, HidesTwoSecondsAfterTheLatestWrite) {
    test::ManualClock clock;
    QWidget screen;
    screen.resize(400, 300);
    auto text = std::make_shared<ObservableText>();
    auto* toast = new Toast(&screen, text);
    screen.show();
    EXPECT_FALSE(toast->isVisible());
    text->set("Invalid Token!");
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->text(), "Invalid Token!");
    // What an assistive tool reads of it (announced with an alert event).
    EXPECT_EQ(toast->accessibleName(), "Invalid Token!");
    EXPECT_EQ(toast->geometry().center().y(), 240);  // 80 % of the height
    clock.advance(1200ms);
    text->set("Invalid Token!");  // the same text again restarts the clock
    clock.advance(1200ms);
    EXPECT_TRUE(toast->isVisible());
    clock.advance(799ms);
    EXPECT_TRUE(toast->isVisible());
    clock.advance(1ms);
    EXPECT_FALSE(toast->isVisible());
    EXPECT_FALSE(toast->hiding_pending());
}

TEST(Toast, WriteFromWorkerShowsIt) {
    QWidget screen;
    auto text = std::make_shared<ObservableText>();
    auto* toast = new Toast(&screen, text);
    screen.show();
    std::atomic<bool> done = false;
    std::thread worker([&] {
        text->set("from worker");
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
