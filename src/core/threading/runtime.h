#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "core/threading/dispatcher.h"
#include "core/threading/receiver.h"

namespace kestro {

// Calls `call` on the UI thread of `ui` unless the receiver behind `alive`
// has been disposed by the time it runs; without a dispatcher, in place.
// Never waits. For a detached thread, which may outlive the runtime, and
// keeps the dispatcher itself.
void post_unless_disposed(const std::shared_ptr<UiDispatcher>& ui, Receiver::Token alive,
                          std::function<void()> call);

// What the program's threads share: the UI dispatcher and the threads that
// the exit waits for. The program's main makes one (a test or a core program
// makes its own) and passes it down by reference; it outlives everything it
// is passed to, and its destructor joins the exit threads still running.
//
// With a dispatcher, it also becomes the one the UI-thread check
// (KESTRO_UI_THREAD_ONLY) reads, for its lifetime.
class Runtime {
  public:
    // `ui` null: a core program or a test without a UI thread, where calls
    // meant for the UI thread run in place.
    explicit Runtime(std::shared_ptr<UiDispatcher> ui = nullptr);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The UI dispatcher; null without one.
    const std::shared_ptr<UiDispatcher>& ui() const { return ui_; }

    // Starts a named thread that the exit waits for (the heartbeat, the kept
    // punches' sender, capture and registration attempts, server searches,
    // the unregister call): its starter may go before it, and it ends within
    // one server exchange.
    void keep_until_exit(std::string name, std::function<void()> body);
    // Waits up to `timeout` for every such thread. On the UI thread it keeps
    // serving the calls that workers queue for it while it waits, so a worker
    // waiting for the UI thread cannot deadlock the exit. Returns false when
    // some are still running; those stay registered.
    bool join_exit_threads(std::chrono::milliseconds timeout);

    // Starts a named thread that exit does not join: it owns what it touches
    // (shared ownership) and may be stuck in a read that never returns (camera
    // capture, QR decoding, face analysis). It must not use the runtime.
    void start_detached(std::string name, std::function<void()> body);
    // Waits up to `timeout` for those threads to end; false when some are
    // still running, and the program then leaves without tearing down its
    // statics under them.
    bool wait_for_detached_threads(std::chrono::milliseconds timeout);

    // Calls `call` on the UI thread unless the receiver behind `alive` has
    // been disposed by the time it runs. Without a dispatcher it runs in
    // place. Never waits.
    void post_unless_disposed(Receiver::Token alive, std::function<void()> call) const {
        kestro::post_unless_disposed(ui_, std::move(alive), std::move(call));
    }

    // Runs `work` on a thread named `name` that the exit waits for, bounded;
    // then calls `done` with its result on the UI thread unless the receiver
    // behind `alive` has been disposed meanwhile. Neither the receiver's
    // dispose nor its destructor waits for the work.
    template <typename Work, typename Done>
    void run_then_on_ui(const std::string& name, Receiver::Token alive, Work work, Done done) {
        using Result = std::invoke_result_t<Work&>;
        keep_until_exit(name, [this, alive = std::move(alive), work = std::move(work),
                               done = std::move(done)]() mutable {
            if constexpr (std::is_void_v<Result>) {
                work();
                post_unless_disposed(std::move(alive),
                                     [done = std::move(done)]() mutable { done(); });
            } else {
                auto result = std::make_shared<Result>(work());
                post_unless_disposed(std::move(alive), [done = std::move(done), result]() mutable {
                    done(std::move(*result));
                });
            }
        });
    }

  private:
    struct Threads;

    std::shared_ptr<UiDispatcher> ui_;
    std::unique_ptr<Threads> threads_;
};

}  // namespace kestro
