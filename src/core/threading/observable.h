#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/threading/dispatcher.h"

namespace kestro {

// An observer's registration: the observer is removed when this goes (or on
// reset()). Move-only; an empty one does nothing.
class [[nodiscard]] Subscription {
  public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ~Subscription() { reset(); }
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    void reset() {
        if (auto cancel = std::exchange(cancel_, nullptr))
            cancel();
    }

  private:
    std::function<void()> cancel_;
};

// A value that any thread may get and set; every set, also of an unchanged
// value, runs the observers on the UI thread. A set from a worker returns once
// the value is stored and the observers have run, or at once when the UI has
// closed. Without a dispatcher (plain core programs) observers run in place.
template <typename T>
class Observable {
  public:
    using Observer = std::function<void(const T&)>;
    using ObserverId = std::uint64_t;

    explicit Observable(T initial = T{}, std::shared_ptr<UiDispatcher> dispatcher = ui_dispatcher())
        : state_(std::make_shared<State>(std::move(initial))), dispatcher_(std::move(dispatcher)) {}

    ~Observable() {
        // Calls still queued for the UI thread find no observers any more.
        std::lock_guard lock(state_->mutex);
        state_->observers.clear();
    }

    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    T get() const {
        std::lock_guard lock(state_->mutex);
        return state_->value;
    }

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
    Subscription observe(Observer observer) {
        std::lock_guard lock(state_->mutex);
        const ObserverId id = state_->next_id++;
        state_->observers.emplace_back(id, std::make_shared<Observer>(std::move(observer)));
        return Subscription([weak = std::weak_ptr<State>(state_), id] {
            if (const auto state = weak.lock()) {
                std::lock_guard inner(state->mutex);
                std::erase_if(state->observers,
                              [id](const auto& entry) { return entry.first == id; });
            }
        });
    }

  private:
    struct State {
        explicit State(T initial) : value(std::move(initial)) {}

        void notify() {
            std::vector<std::shared_ptr<Observer>> current;
            T now;
            {
                std::lock_guard lock(mutex);
                for (const auto& entry : observers)
                    current.push_back(entry.second);
                now = value;
            }
            for (const auto& observer : current)
                (*observer)(now);
        }

        std::mutex mutex;
        T value;
        std::vector<std::pair<ObserverId, std::shared_ptr<Observer>>> observers;
        ObserverId next_id = 1;
    };

    std::shared_ptr<State> state_;
    std::shared_ptr<UiDispatcher> dispatcher_;
};

using ObservableBool = Observable<bool>;
using ObservableText = Observable<std::string>;

}  // namespace kestro
