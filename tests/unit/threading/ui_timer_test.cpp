#include "core/threading/ui_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "eventually.h"
#include "manual_clocks.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;

// Fires once, `interval` after the last start, on the dispatcher's clock;
// a stop or its end keeps it from firing.
TEST(UiTimer, FiresOnceAfterTheLastStartOnTheDispatchersClock) {
    auto ui = std::make_shared<ThreadDispatcher>();
    test::ManualClocks clocks;
    ui->set_clocks(clocks.clocks());
    std::atomic<int> fired{0};
    std::unique_ptr<UiTimer> timer;
    const auto on_ui = [&](auto fn) { ASSERT_TRUE(ui->invoke_and_wait(fn)); };
    const auto move = [&](std::chrono::milliseconds by) {
        clocks.advance(by);
        ui->wake();
        on_ui([] {});  // whatever fell due has run
        on_ui([] {});
    };
    on_ui([&] { timer = std::make_unique<UiTimer>(ui, 1000ms, [&] { ++fired; }); });

    on_ui([&] { timer->start(); });
    move(999ms);
    EXPECT_EQ(fired.load(), 0);
    on_ui([&] { timer->start(); });  // counted again from now
    move(999ms);
    EXPECT_EQ(fired.load(), 0);
    move(1ms);
    EXPECT_EQ(fired.load(), 1);
    move(5000ms);
    EXPECT_EQ(fired.load(), 1) << "single shot";

    on_ui([&] {
        timer->start();
        EXPECT_TRUE(timer->active());
        timer->stop();
        EXPECT_FALSE(timer->active());
    });
    on_ui([&] { timer->start(); });
    on_ui([&] { timer.reset(); });
    move(2000ms);
    EXPECT_EQ(fired.load(), 1) << "fired after a stop or its end";

    EXPECT_THROW(UiTimer(nullptr, 1s, [] {}), std::invalid_argument);
    ui->stop();
}

}  // namespace
}  // namespace kestro
