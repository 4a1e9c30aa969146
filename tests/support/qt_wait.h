#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <memory>

#include "core/threading/dispatcher.h"

namespace kestro::test {

// One turn of the event loop as the program's own loop runs it, including
// the deletion of objects handed to deleteLater(), which processEvents()
// alone leaves for a loop that never comes in a test.
inline void process_events() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs the event loop until `condition` holds or `timeout_ms` passes.
template <typename Condition>
bool wait_until(Condition condition, int timeout_ms = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout_ms)
            return false;
        process_events();
    }
    return true;
}

// Runs the event loop for `ms` milliseconds.
inline void wait_ms(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        process_events();
}

// Makes the UI dispatcher's delays follow a clock the test moves by hand, so
// a test of a 2-second rule takes no 2 seconds; the real clock comes back
// when it goes.
class ManualClock {
  public:
    ManualClock() : dispatcher_(std::dynamic_pointer_cast<QueuedDispatcher>(ui_dispatcher())) {
        dispatcher_->set_clock([this] { return now_.load(); });
    }
    ~ManualClock() {
        dispatcher_->set_clock(nullptr);
        dispatcher_->wake();
    }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    // Moves the clock on and runs what fell due.
    void advance(std::chrono::milliseconds by) {
        now_ = now_.load() + by;
        dispatcher_->wake();
        for (int i = 0; i < 5; ++i)
            process_events();
    }

  private:
    std::shared_ptr<QueuedDispatcher> dispatcher_;
    // Only the UI thread moves it; the dispatcher reads it there and from
    // workers' posts, which is why it starts at the real clock's reading.
    std::atomic<QueuedDispatcher::Clock::time_point> now_{QueuedDispatcher::Clock::now()};
};

}  // namespace kestro::test
