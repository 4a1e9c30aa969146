#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <memory>

#include "core/threading/dispatcher.h"
#include "manual_clocks.h"
#include "ui_runtime.h"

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

// Makes the UI dispatcher's delays follow ManualClocks the test moves by
// hand, so a test of a 2-second rule takes no 2 seconds; the real clocks
// come back when it goes. clocks() gives the same clocks to what the test
// builds (a screen's options), so they move together.
class ManualClock {
  public:
    ManualClock() : dispatcher_(std::dynamic_pointer_cast<QueuedDispatcher>(ui_runtime().ui())) {
        dispatcher_->set_clocks(clocks_.clocks());
    }
    ~ManualClock() {
        dispatcher_->set_clocks(Clocks{});
        dispatcher_->wake();
    }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    Clocks clocks() { return clocks_.clocks(); }

    // Moves the clocks on and runs what fell due.
    void advance(std::chrono::milliseconds by) {
        clocks_.advance(by);
        dispatcher_->wake();
        for (int i = 0; i < 5; ++i)
            process_events();
    }

  private:
    ManualClocks clocks_;
    std::shared_ptr<QueuedDispatcher> dispatcher_;
};

}  // namespace kestro::test
