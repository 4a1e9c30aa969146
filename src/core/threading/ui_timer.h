#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "core/threading/dispatcher.h"

namespace kestro {

// A single-shot time-out on the UI dispatcher: `fire` runs on the UI thread
// `interval` after the last start(), unless stopped or gone first. Its time
// is the dispatcher's, which a test's manual clock moves. Belongs to the UI
// thread.
class UiTimer {
  public:
    UiTimer(std::shared_ptr<UiDispatcher> ui, std::chrono::milliseconds interval,
            std::function<void()> fire);
    ~UiTimer();
    UiTimer(const UiTimer&) = delete;
    UiTimer& operator=(const UiTimer&) = delete;

    // (Re)starts the count from now: `interval`, or `delay` this once.
    void start();
    void start(std::chrono::milliseconds delay);
    void stop();
    bool active() const { return pending_ != 0; }

  private:
    std::shared_ptr<UiDispatcher> ui_;
    std::chrono::milliseconds interval_;
    std::function<void()> fire_;
    UiDispatcher::TaskId pending_ = 0;
};

}  // namespace kestro
