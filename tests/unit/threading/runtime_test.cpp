#include "core/threading/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "eventually.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;
using test::eventually;

// A worker held until the test lets it go.
struct Gate {
    std::promise<void> opened;
    std::shared_future<void> open = opened.get_future().share();
    void let_go() { opened.set_value(); }
};

// Each runtime waits for its own threads only: a test's or a second kiosk's
// runtime never holds up another's exit.
TEST(Runtime, EachWaitsForItsOwnExitThreads) {
    Runtime held;
    Runtime free;
    Gate gate;
    std::atomic<bool> ran = false;
    held.keep_until_exit("held", [open = gate.open] { open.wait(); });
    free.keep_until_exit("free", [&] { ran = true; });
    EXPECT_TRUE(free.join_exit_threads(5s));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(held.join_exit_threads(50ms)) << "still running, and still registered";
    gate.let_go();
    EXPECT_TRUE(held.join_exit_threads(5s));
}

// Its end joins what the exit's bounded wait left running.
TEST(Runtime, ItsEndJoinsWhatTheExitLeft) {
    std::atomic<bool> finished = false;
    {
        Runtime runtime;
        runtime.keep_until_exit("slow", [&] {
            std::this_thread::sleep_for(100ms);
            finished = true;
        });
        EXPECT_FALSE(runtime.join_exit_threads(0ms));
    }
    EXPECT_TRUE(finished);
}

// The exit waits on the UI thread for a worker that itself waits for the UI
// thread: the wait serves it, so it cannot deadlock.
TEST(Runtime, TheExitsWaitServesWorkersWaitingForTheUiThread) {
    auto ui = std::make_shared<ThreadDispatcher>();
    Runtime runtime(ui);
    std::optional<bool> joined;
    std::atomic<bool> served = false;
    ASSERT_TRUE(ui->invoke_and_wait([&] {
        runtime.keep_until_exit("asks-the-ui", [&] { served = ui->invoke_and_wait([] {}); });
        joined = runtime.join_exit_threads(5s);
    }));
    EXPECT_EQ(joined, true);
    EXPECT_TRUE(served);
    ui->stop();
}

// Work's result reaches its receiver on the UI thread, and never one
// disposed while the work ran.
TEST(Runtime, AResultReachesTheUiThreadUnlessItsReceiverWent) {
    auto ui = std::make_shared<ThreadDispatcher>();
    Runtime runtime(ui);
    Receiver kept;
    auto gone = std::make_unique<Receiver>();
    Gate gate;
    std::atomic<int> delivered = 0;
    std::atomic<bool> on_ui = false;
    std::atomic<bool> late = false;
    ASSERT_TRUE(ui->invoke_and_wait([&] {
        runtime.run_then_on_ui(
            "kept", kept.token(), [] { return 41; },
            [&](int result) {
                on_ui = ui->on_ui_thread();
                delivered = result + 1;
            });
        runtime.run_then_on_ui(
            "gone", gone->token(), [open = gate.open] { open.wait(); }, [&] { late = true; });
    }));
    ASSERT_TRUE(eventually([&] { return delivered == 42; }));
    EXPECT_TRUE(on_ui);
    ASSERT_TRUE(ui->invoke_and_wait([&] { gone.reset(); }));
    gate.let_go();
    EXPECT_TRUE(runtime.join_exit_threads(5s));
    ASSERT_TRUE(ui->invoke_and_wait([] {}));  // what the worker posted has run
    EXPECT_FALSE(late);
    ui->stop();
}

// A detached thread (a camera read that never returns) is counted, never
// joined, and may outlive its runtime.
TEST(Runtime, DetachedThreadsAreCountedAndMayOutliveIt) {
    Gate gate;
    std::atomic<bool> ended = false;
    {
        Runtime runtime;
        runtime.start_detached("stuck-read", [open = gate.open, &ended] {
            open.wait();
            ended = true;
        });
        EXPECT_FALSE(runtime.wait_for_detached_threads(20ms));
    }
    gate.let_go();
    EXPECT_TRUE(eventually([&] { return ended.load(); }));

    Runtime runtime;
    runtime.start_detached("quick", [] {});
    EXPECT_TRUE(runtime.wait_for_detached_threads(5s));
}

}  // namespace
}  // namespace kestro
