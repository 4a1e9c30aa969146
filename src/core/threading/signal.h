#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/threading/subscription.h"

namespace kestro {

// Listeners of one kind of news, called on the thread that notifies, in the
// order they connected. A listener may connect or disconnect listeners, and
// notify again, from inside a call. A disconnect that races with a
// notification on another thread may still see that one call: listeners
// that must not run after their owner has gone guard themselves (a flag the
// owner clears). Connections may outlive the signal.
template <typename... Args>
class Signal {
  public:
    using Listener = std::function<void(const Args&...)>;

    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    // Keep the subscription as long as the listener may run.
    Subscription connect(Listener listener) {
        std::lock_guard lock(state_->mutex);
        const std::uint64_t id = state_->next_id++;
        state_->listeners.emplace_back(id, std::make_shared<Listener>(std::move(listener)));
        return Subscription([weak = std::weak_ptr<State>(state_), id] {
            if (const auto state = weak.lock()) {
                std::lock_guard inner(state->mutex);
                std::erase_if(state->listeners,
                              [id](const auto& entry) { return entry.first == id; });
            }
        });
    }

    // Calls every listener connected now. (Not "emit": Qt defines it away.)
    void notify(const Args&... args) const {
        std::vector<std::shared_ptr<Listener>> current;
        {
            std::lock_guard lock(state_->mutex);
            current.reserve(state_->listeners.size());
            for (const auto& entry : state_->listeners)
                current.push_back(entry.second);
        }
        for (const auto& listener : current)
            (*listener)(args...);
    }

    // Whether any listener is connected now (work only a listener needs can
    // be left undone).
    bool has_listeners() const {
        std::lock_guard lock(state_->mutex);
        return !state_->listeners.empty();
    }

    // Drops every listener: later notifications call none.
    void disconnect_all() {
        std::lock_guard lock(state_->mutex);
        state_->listeners.clear();
    }

  private:
    struct State {
        std::mutex mutex;
        std::vector<std::pair<std::uint64_t, std::shared_ptr<Listener>>> listeners;
        std::uint64_t next_id = 1;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace kestro
