#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/threading/dispatcher.h"
#include "core/threading/signal.h"
#include "core/threading/subscription.h"

namespace kestro {

// Observers of an Observable made with IN_PLACE run on the setting thread.
struct InPlace {};
inline constexpr InPlace IN_PLACE{};

// A value that any thread may get and set; every set, also of an unchanged
// value, runs the observers on the UI thread of `dispatcher`. A set from a
// worker returns once the value is stored and the observers have run, or at
// once when the UI has closed. The dispatcher is named, never assumed: one
// made before the program's dispatcher exists fails at once
// (std::invalid_argument) instead of running its observers on a worker.
// IN_PLACE (plain core programs, tests) runs them on the setting thread.
template <typename T>
class Observable {
  public:
    using Observer = std::function<void(const T&)>;

    Observable(T initial, std::shared_ptr<UiDispatcher> dispatcher)
        : state_(std::make_shared<State>(std::move(initial))), dispatcher_(std::move(dispatcher)) {
        if (!dispatcher_)
            throw std::invalid_argument(
                "an Observable needs the UI dispatcher, and there is none yet (or IN_PLACE)");
    }
    Observable(T initial, InPlace) : state_(std::make_shared<State>(std::move(initial))) {}

    ~Observable() {
        // Calls still queued for the UI thread find no observers any more.
        state_->changed.disconnect_all();
    }

    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    T get() const {
        std::lock_guard lock(state_->mutex);
        return state_->value;
    }
    // Where the observers run; null: in place.
    const std::shared_ptr<UiDispatcher>& dispatcher() const { return dispatcher_; }

    void set(T value) {
        {
            std::lock_guard lock(state_->mutex);
            state_->value = value;
        }
        // Observers get the value current when they run: a notification that
        // runs late never shows an older value than a later, quicker set.
        auto notify = [state = state_] { state->notify(); };
        if (dispatcher_) {
            dispatcher_->invoke_and_wait(std::move(notify));
        } else {
            notify();
        }
    }

    // Keep the subscription as long as the observer may run: it is removed
    // when the subscription goes, also if the value outlives its observer.
    Subscription observe(Observer observer) { return state_->changed.connect(std::move(observer)); }

  private:
    struct State {
        explicit State(T initial) : value(std::move(initial)) {}

        void notify() {
            T now;
            {
                std::lock_guard lock(mutex);
                now = value;
            }
            changed.notify(now);
        }

        std::mutex mutex;
        T value;
        Signal<T> changed;
    };

    std::shared_ptr<State> state_;
    std::shared_ptr<UiDispatcher> dispatcher_;
};

using ObservableBool = Observable<bool>;
using ObservableText = Observable<std::string>;

}  // namespace kestro
