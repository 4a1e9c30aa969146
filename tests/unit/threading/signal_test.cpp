#include "core/threading/signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kestro {
namespace {

TEST(Signal, ListenersRunInOrderUntilTheirSubscriptionGoes) {
    Signal<int, std::string> signal;
    std::vector<std::string> heard;
    Subscription first = signal.connect([&heard](int n, const std::string& text) {
        heard.push_back("1:" + std::to_string(n) + text);
    });
    std::optional<Subscription> second = signal.connect([&heard](int n, const std::string& text) {
        heard.push_back("2:" + std::to_string(n) + text);
    });
    signal.notify(7, "a");
    second.reset();  // the subscription destroyed
    signal.notify(8, "b");
    first.reset();  // reset() on a kept one
    signal.notify(9, "c");
    EXPECT_EQ(heard, (std::vector<std::string>{"1:7a", "2:7a", "1:8b"}));

    // A subscription kept after its signal went: its reset finds nothing to
    // remove (under AddressSanitizer, no use after free).
    Subscription kept;
    {
        Signal<int, std::string> gone;
        kept = gone.connect([&heard](int, const std::string&) { heard.emplace_back("gone"); });
        gone.notify(1, "");
    }
    kept.reset();
    EXPECT_EQ(heard.back(), "gone");
}

TEST(Signal, AListenerMayConnectDisconnectAndEmitFromInsideACall) {
    Signal<> signal;
    int calls = 0;
    Subscription later;
    Subscription self;
    self = signal.connect([&] {
        ++calls;
        if (calls == 1) {
            later = signal.connect([&calls] { calls += 100; });
            signal.notify();  // re-entered: no lock is held while listeners run
        }
        self.reset();
    });
    signal.notify();
    // The first call connected `later` and notified again: self ran a second
    // time, and went, and `later` once: 1 + 1 + 100.
    EXPECT_EQ(calls, 102);
    signal.notify();
    EXPECT_EQ(calls, 202);
}

TEST(Signal, EmitsFromManyThreadsWhileListenersComeAndGo) {
    Signal<int> signal;
    std::atomic<long> total = 0;
    Subscription steady = signal.connect([&total](int n) { total += n; });
    std::atomic<bool> running = true;
    std::thread churn([&] {
        while (running) {
            Subscription passing = signal.connect([](int) {});
        }
    });
    std::vector<std::thread> emitters;
    for (int t = 0; t < 4; ++t)
        emitters.emplace_back([&signal] {
            for (int i = 0; i < 2000; ++i)
                signal.notify(1);
        });
    for (auto& emitter : emitters)
        emitter.join();
    running = false;
    churn.join();
    EXPECT_EQ(total.load(), 4 * 2000);
}

}  // namespace
}  // namespace kestro
