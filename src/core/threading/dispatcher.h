#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include <utility>
#include "core/util/clocks.h"

namespace kestro {

// Runs calls on the UI thread. Workers never touch widgets: they post here.
class UiDispatcher {
  public:
    using Task = std::function<void()>;
    using TaskId = std::uint64_t;

    virtual ~UiDispatcher() = default;

    // Schedules `task` on the UI thread `delay` from now; calls with equal
    // due times run in the order they were posted. Returns 0 (and drops the
    // task) once the dispatcher has closed.
    virtual TaskId post(Task task, std::chrono::milliseconds delay = {}) = 0;
    // Drops a pending call; unknown or finished ids are ignored.
    virtual void cancel(TaskId id) = 0;
    // Runs `task` on the UI thread and returns true after it ran. On the UI
    // thread it runs in place. Returns false at once when the dispatcher has
    // closed, or as soon as it closes while the call is still pending.
    virtual bool invoke_and_wait(Task task) = 0;
    virtual bool on_ui_thread() const = 0;
    // True once the UI's loop has ended: nothing runs on the UI thread any more.
    virtual bool closed() const = 0;
    // On the UI thread: runs due calls until `done()` holds or `timeout`
    // passes; returns done(). Only the program's exit uses it, to wait for
    // workers that may themselves wait for the UI thread.
    virtual bool serve_until(const std::function<bool()>& done,
                             std::chrono::milliseconds timeout) = 0;
    // The time its delays count on: the steady clock, or the one a test
    // moves by hand. What measures a gap between UI events reads it here.
    virtual std::chrono::steady_clock::time_point now() const = 0;
};

// The queue behind every dispatcher: a loop on the UI thread drives it with
// run_due(); close() drops what is pending and releases every waiting worker,
// so exit never waits for a worker blocked in invoke_and_wait.
class QueuedDispatcher : public UiDispatcher {
  public:
    using Clock = std::chrono::steady_clock;

    TaskId post(Task task, std::chrono::milliseconds delay = {}) override;
    void cancel(TaskId id) override;
    bool invoke_and_wait(Task task) override;
    bool on_ui_thread() const override;
    bool closed() const override;
    bool serve_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) override;
    Clock::time_point now() const override;

    std::size_t pending() const;

    // Runs, on the UI thread, the calls that are due; returns when the next
    // pending call falls due, if any.
    std::optional<Clock::time_point> run_due();

    void close();

    // The clocks whose steady one due times are read from; tests set ones
    // they move by hand, then call wake() so the loop looks at the queue again.
    void set_clocks(const Clocks& clocks);
    void wake();
    // How long from now until `due`, on that clock.
    Clock::duration until(Clock::time_point due) const;

  protected:
    void set_ui_thread(std::thread::id id);
    // Called with the queue's lock held whenever the earliest due time may have
    // changed; must not block or call back into the dispatcher.
    virtual void wake_locked() = 0;

  private:
    using Key = std::pair<Clock::time_point, TaskId>;

    Clock::time_point now_locked() const { return clock_(); }
    // The loop's own calls belong to its UI thread (see KESTRO_UI_THREAD_ONLY).
    void expect_own_ui_thread(const char* where) const;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<Key, Task> queue_;
    std::unordered_map<TaskId, Key> keys_;
    TaskId next_id_ = 1;
    std::uint64_t completed_ = 0;  // bumped after every task, wakes serve_until
    bool closed_ = false;
    std::thread::id ui_thread_;
    std::function<Clock::time_point()> clock_ = Clock::now;
};

// A dispatcher whose UI thread is a plain thread of its own: the core's
// programs and tests use it where no Qt event loop runs.
class ThreadDispatcher : public QueuedDispatcher {
  public:
    ThreadDispatcher();
    ~ThreadDispatcher() override;
    ThreadDispatcher(const ThreadDispatcher&) = delete;
    ThreadDispatcher& operator=(const ThreadDispatcher&) = delete;

    // Ends the loop like a closing window: pending and later calls are dropped.
    void stop();

  protected:
    void wake_locked() override;

  private:
    void loop();

    std::mutex loop_mutex_;
    std::condition_variable loop_wake_;
    bool woken_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

// The dispatcher the UI-thread check reads: a Runtime with a dispatcher
// installs its own for its lifetime (the latest one wins); nothing else reads
// it. Stopping a dispatcher that is no longer the checked one does nothing.
void check_ui_thread_of(std::shared_ptr<UiDispatcher> dispatcher);
void stop_checking_ui_thread_of(const std::shared_ptr<UiDispatcher>& dispatcher);

// True when the calling thread is not the UI thread of the checked dispatcher
// while that is still open. Without one (core programs), or once it has
// closed (the program's exit, on whatever thread ran the loop), every thread
// counts as the UI thread.
bool off_ui_thread();
// Reports a UI-thread-only method called from another thread, naming it, and
// aborts: such a call races with the UI thread's own.
[[noreturn]] void called_off_ui_thread(const char* where);

}  // namespace kestro

// The first line of a method that belongs to the UI thread. The project's own
// builds (KESTRO_THREAD_CHECKS: dev and the sanitizers) stop at once on a call
// from another thread instead of letting it race quietly; a packager's build
// leaves the check out.
#ifdef KESTRO_THREAD_CHECKS
#define KESTRO_UI_THREAD_ONLY()                                                            \
    do {                                                                                   \
        if (::kestro::off_ui_thread())                                                     \
            ::kestro::called_off_ui_thread(static_cast<const char*>(__PRETTY_FUNCTION__)); \
    } while (false)
#else
#define KESTRO_UI_THREAD_ONLY() \
    do {                        \
    } while (false)
#endif
