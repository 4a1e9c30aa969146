#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "core/threading/exit_threads.h"

namespace kestro {

// The "still there" flag of something that receives results of background
// work: a screen, a window. dispose() is called on the UI thread at the start
// of the receiver's dispose or destructor; results that reach the UI thread
// after that are dropped, so no result ever reaches a half-destroyed object.
class Receiver {
  public:
    using Token = std::shared_ptr<const std::atomic<bool>>;

    Receiver() = default;
    ~Receiver() { dispose(); }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    void dispose() { alive_->store(false); }
    bool disposed() const { return !alive_->load(); }
    Token token() const { return alive_; }

  private:
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

// Calls `call` on the UI thread unless the receiver behind `alive` has been
// disposed by the time it runs. Without a UI dispatcher (core programs) it
// runs in place. Never waits.
void post_unless_disposed(Receiver::Token alive, std::function<void()> call);

// Runs `work` on a thread named `name` that the program's exit waits for,
// bounded; then calls `done` with its result on the UI thread unless the
// receiver behind `alive` has been disposed meanwhile. Neither the receiver's
// dispose nor its destructor waits for the work.
template <typename Work, typename Done>
void run_then_on_ui(std::string name, Receiver::Token alive, Work work, Done done) {
    using Result = std::invoke_result_t<Work&>;
    keep_until_exit(std::move(name), [alive = std::move(alive), work = std::move(work),
                                      done = std::move(done)]() mutable {
        if constexpr (std::is_void_v<Result>) {
            work();
            post_unless_disposed(std::move(alive), [done = std::move(done)]() mutable { done(); });
        } else {
            auto result = std::make_shared<Result>(work());
            post_unless_disposed(std::move(alive), [done = std::move(done), result]() mutable {
                done(std::move(*result));
            });
        }
    });
}

}  // namespace kestro
