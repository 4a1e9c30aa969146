#include "core/threading/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/threading/observable.h"
#include "core/threading/runtime.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;

// Runs `fn` on the dispatcher's UI thread and waits for it.
template <typename Fn>
void on_ui(ThreadDispatcher& ui, Fn fn) {
    ASSERT_TRUE(ui.invoke_and_wait(fn));
}

// The probe of an Observable made before the program's dispatcher, whose
// observers then ran on a worker: it cannot be written without naming the
// dispatcher, and naming one that does not exist yet fails at once.
static_assert(!std::is_constructible_v<ObservableBool, bool>);
static_assert(!std::is_constructible_v<ObservableText>);
TEST(Observable, TheDispatcherIsNamedNeverAssumed) {
    const Runtime core_program;
    ASSERT_EQ(core_program.ui(), nullptr);
    EXPECT_THROW(ObservableBool(false, core_program.ui()), std::invalid_argument);

    // In place, said so: observers run on the setting thread.
    ObservableBool local(false, IN_PLACE);
    std::thread::id ran_on;
    Subscription seen = local.observe([&](bool) { ran_on = std::this_thread::get_id(); });
    std::thread([&] { local.set(true); }).join();
    EXPECT_NE(ran_on, std::thread::id());
    EXPECT_NE(ran_on, std::this_thread::get_id());
}

TEST(Observable, WorkerSetReturnsAfterObserversRanOnUiThread) {
    auto ui = std::make_shared<ThreadDispatcher>();
    ObservableText text("", ui);
    std::atomic<bool> observer_done = false;
    std::thread::id observer_thread;
    std::thread::id ui_thread;
    on_ui(*ui, [&] { ui_thread = std::this_thread::get_id(); });
    const auto subscription = text.observe([&](const std::string& value) {
        EXPECT_EQ(value, "hello");
        observer_thread = std::this_thread::get_id();
        std::this_thread::sleep_for(20ms);  // a slow observer still finishes first
        observer_done = true;
    });
    std::thread worker([&] {
        text.set("hello");
        EXPECT_TRUE(observer_done);
    });
    worker.join();
    EXPECT_EQ(observer_thread, ui_thread);
    EXPECT_EQ(text.get(), "hello");
}

TEST(Observable, EverySetNotifiesAlsoWhenUnchanged) {
    auto ui = std::make_shared<ThreadDispatcher>();
    ObservableBool flag(false, ui);
    std::vector<bool> seen;
    auto subscription = flag.observe([&](bool v) { seen.push_back(v); });
    std::thread([&] {
        flag.set(true);
        flag.set(true);
        flag.set(false);
    }).join();
    EXPECT_EQ(seen, (std::vector<bool>{true, true, false}));

    // Once the subscription goes, so does the observer; moving it keeps it.
    Subscription moved = std::move(subscription);
    // What is checked here: the moved-from one holds nothing.
    subscription.reset();  // NOLINT(bugprone-use-after-move)
    std::thread([&] { flag.set(true); }).join();
    EXPECT_EQ(seen.size(), 4u);
    moved.reset();
    std::thread([&] { flag.set(false); }).join();
    EXPECT_EQ(seen.size(), 4u);
}

TEST(Dispatcher, PostsRunInOrderAndCanBeCancelled) {
    ThreadDispatcher ui;
    std::vector<int> order;
    std::promise<void> done;
    ui.post([&] { order.push_back(1); });
    const auto id = ui.post([&] { order.push_back(99); }, 30ms);
    ui.post([&] { order.push_back(2); });
    ui.post([&] { order.push_back(3); }, 60ms);
    ui.post([&] { done.set_value(); }, 80ms);
    ui.cancel(id);
    done.get_future().wait();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(Dispatcher, AfterTheLoopEndsSetsAndPostsReturnAtOnce) {
    auto ui = std::make_shared<ThreadDispatcher>();
    ObservableText text("", ui);
    std::atomic<int> calls = 0;
    const auto subscription = text.observe([&](const std::string&) { ++calls; });
    ui->stop();
    const auto start = std::chrono::steady_clock::now();
    std::thread([&] {
        text.set("late");
        EXPECT_EQ(ui->post([&] { ++calls; }), 0u);
        EXPECT_FALSE(ui->invoke_and_wait([&] { ++calls; }));
    }).join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(text.get(), "late");  // stored, just nobody is told
}

TEST(Dispatcher, ClosingReleasesAWorkerAlreadyWaiting) {
    auto ui = std::make_shared<ThreadDispatcher>();
    std::promise<void> blocked;
    std::promise<void> release;
    // Hold the UI thread so the worker's call stays queued.
    ui->post([&] {
        blocked.set_value();
        release.get_future().wait();
    });
    blocked.get_future().wait();
    std::promise<bool> result;
    std::thread worker([&] { result.set_value(ui->invoke_and_wait([] {})); });
    while (ui->pending() == 0)
        std::this_thread::yield();
    ui->close();
    EXPECT_FALSE(result.get_future().get());
    release.set_value();
    worker.join();
}

// What the UI-thread checks take for "another thread": only a thread other
// than the UI thread of a live runtime's dispatcher that is still open. Core
// programs (no dispatcher) and the exit after the loop ended are not caught.
TEST(Dispatcher, OffUiThreadOnlyWhileAnOpenDispatcherRunsElsewhere) {
    EXPECT_FALSE(off_ui_thread()) << "no dispatcher";
    auto ui = std::make_shared<ThreadDispatcher>();
    {
        const Runtime runtime(ui);
        EXPECT_TRUE(off_ui_thread());
        bool on_its_thread = true;
        on_ui(*ui, [&] { on_its_thread = off_ui_thread(); });
        EXPECT_FALSE(on_its_thread);
    }
    EXPECT_FALSE(off_ui_thread()) << "the runtime has gone";
    {
        const Runtime runtime(ui);
        ui->stop();
        EXPECT_FALSE(off_ui_thread()) << "closed";
    }
}

TEST(Dispatcher, ServeUntilRunsWorkersCallsWhileWaiting) {
    // The UI thread waits for a worker that itself waits for the UI thread.
    auto ui = std::make_shared<ThreadDispatcher>();
    ObservableBool flag(false, ui);
    std::atomic<bool> finished = false;
    bool served = false;
    on_ui(*ui, [&] {
        std::thread worker([&] {
            flag.set(true);
            finished = true;
        });
        served = ui->serve_until([&] { return finished.load(); }, 5s);
        worker.join();
    });
    EXPECT_TRUE(served);
}

}  // namespace
}  // namespace kestro
