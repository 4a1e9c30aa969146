#include "core/threading/dispatcher.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "core/util/thread_name.h"

namespace kestro {

UiDispatcher::TaskId QueuedDispatcher::post(Task task, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    if (closed_)
        return 0;
    const TaskId id = next_id_++;
    // The id breaks ties, so tasks with the same due time run in the order posted. A negative
    // delay counts as zero.
    const Key key{now_locked() + std::max(delay, std::chrono::milliseconds(0)), id};
    queue_.emplace(key, std::move(task));
    keys_.emplace(id, key);
    wake_locked();
    return id;
}

// A task that has started is no longer in keys_, so cancelling it does nothing.
void QueuedDispatcher::cancel(TaskId id) {
    std::lock_guard lock(mutex_);
    const auto it = keys_.find(id);
    if (it == keys_.end())
        return;
    queue_.erase(it->second);
    keys_.erase(it);
}

bool QueuedDispatcher::invoke_and_wait(Task task) {
    // On the UI thread the task runs directly: waiting there would block the very thread that has
    // to run it.
    if (on_ui_thread()) {
        task();
        return true;
    }
    // Shared with the queued task, because close() can end the wait and this call while the task
    // is still running. A false result therefore does not prove that the task never ran.
    auto done = std::make_shared<bool>(false);
    std::unique_lock lock(mutex_);
    if (closed_)
        return false;
    const TaskId id = next_id_++;
    const Key key{now_locked(), id};
    queue_.emplace(key, [this, task = std::move(task), done] {
        task();
        std::lock_guard inner(mutex_);
        *done = true;
        changed_.notify_all();
    });
    keys_.emplace(id, key);
    wake_locked();
    changed_.wait(lock, [&] { return *done || closed_; });
    return *done;
}

bool QueuedDispatcher::on_ui_thread() const {
    std::lock_guard lock(mutex_);
    return ui_thread_ == std::this_thread::get_id();
}

void QueuedDispatcher::expect_own_ui_thread([[maybe_unused]] const char* where) const {
#ifdef KESTRO_THREAD_CHECKS
    std::unique_lock lock(mutex_);
    if (!closed_ && ui_thread_ != std::this_thread::get_id()) {
        lock.unlock();
        called_off_ui_thread(where);
    }
#endif
}

bool QueuedDispatcher::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

std::size_t QueuedDispatcher::pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

std::optional<QueuedDispatcher::Clock::time_point> QueuedDispatcher::run_due() {
    expect_own_ui_thread("QueuedDispatcher::run_due");
    for (;;) {
        Task task;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty())
                return std::nullopt;
            const auto first = queue_.begin();
            if (first->first.first > now_locked())
                return first->first.first;
            // The task leaves both maps before it runs, and runs without the lock, so it may
            // itself post or cancel. The loop then looks at the queue again, so a task posted
            // without delay runs in this same call.
            task = std::move(first->second);
            keys_.erase(first->first.second);
            queue_.erase(first);
        }
        task();
        std::lock_guard lock(mutex_);
        ++completed_;
        changed_.notify_all();
    }
}

bool QueuedDispatcher::serve_until(const std::function<bool()>& done,
                                   std::chrono::milliseconds timeout) {
    expect_own_ui_thread("QueuedDispatcher::serve_until");
    // The time-out is real time; due times may follow a test's clock.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        run_due();
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return done();
        std::unique_lock lock(mutex_);
        // done() is polled at least every 10 ms while idle, as its condition may change without a
        // notify. With the next task due in 3 ms the wait is 3 ms; with one due in 50 ms it is 10
        // ms.
        auto until = std::min(deadline, now + std::chrono::milliseconds(10));
        if (!queue_.empty()) {
            const auto wait = queue_.begin()->first.first - now_locked();
            // A task fell due after run_due() returned, so it is run before any wait.
            if (wait <= Clock::duration::zero())
                continue;
            until = std::min(until, now + wait);
        }
        changed_.wait_until(lock, until);
    }
    return true;
}

void QueuedDispatcher::set_clocks(const Clocks& clocks) {
    std::lock_guard lock(mutex_);
    clock_ = clocks.steady;
}

QueuedDispatcher::Clock::time_point QueuedDispatcher::now() const {
    std::lock_guard lock(mutex_);
    return now_locked();
}

QueuedDispatcher::Clock::duration QueuedDispatcher::until(Clock::time_point due) const {
    std::lock_guard lock(mutex_);
    return due - now_locked();
}

void QueuedDispatcher::wake() {
    std::lock_guard lock(mutex_);
    if (closed_)
        return;
    changed_.notify_all();
    wake_locked();
}

void QueuedDispatcher::close() {
    std::map<Key, Task> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        // No UI thread any more; its id may even be reused by a new thread.
        ui_thread_ = std::thread::id();
        dropped.swap(queue_);
        keys_.clear();
        changed_.notify_all();
    }
    // `dropped` is destroyed here, outside the lock: a task's captures may own
    // objects whose destructors post again.
}

void QueuedDispatcher::set_ui_thread(std::thread::id id) {
    std::lock_guard lock(mutex_);
    ui_thread_ = id;
}

ThreadDispatcher::ThreadDispatcher() {
    std::atomic<bool> started = false;
    thread_ = std::thread([this, &started] {
        set_thread_name("ui");
        set_ui_thread(std::this_thread::get_id());
        started = true;
        started.notify_all();
        loop();
    });
    started.wait(false);
}

ThreadDispatcher::~ThreadDispatcher() {
    stop();
}

void ThreadDispatcher::stop() {
    {
        std::lock_guard lock(loop_mutex_);
        // Set under loop_mutex_, so the change cannot slip in between the loop's test of stopping_
        // and its wait.
        stopping_ = true;
        loop_wake_.notify_all();
    }
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
    close();
}

void ThreadDispatcher::wake_locked() {
    std::lock_guard lock(loop_mutex_);
    // The flag remembers a wake that comes while the loop is not waiting: a task posted just after
    // run_due() returns makes the next wait end at once, where a bare notify would be lost.
    woken_ = true;
    loop_wake_.notify_all();
}

void ThreadDispatcher::loop() {
    for (;;) {
        const auto next = run_due();
        // Read before taking the loop's lock: until() takes the queue's lock,
        // which wake_locked() holds while it takes the loop's.
        const auto wait = next ? until(*next) : Clock::duration::zero();
        std::unique_lock lock(loop_mutex_);
        if (stopping_)
            break;
        const auto woken = [this] { return woken_ || stopping_; };
        if (next) {
            loop_wake_.wait_for(lock, wait, woken);
        } else {
            loop_wake_.wait(lock, woken);
        }
        woken_ = false;
        if (stopping_)
            break;
    }
    // Like a window whose event loop has ended: drop what is left.
    close();
}

namespace {
std::mutex checked_mutex;
std::shared_ptr<UiDispatcher> checked_dispatcher;

std::shared_ptr<UiDispatcher> checked() {
    std::lock_guard lock(checked_mutex);
    return checked_dispatcher;
}
}  // namespace

void check_ui_thread_of(std::shared_ptr<UiDispatcher> dispatcher) {
    std::lock_guard lock(checked_mutex);
    checked_dispatcher = std::move(dispatcher);
}

void stop_checking_ui_thread_of(const std::shared_ptr<UiDispatcher>& dispatcher) {
    std::lock_guard lock(checked_mutex);
    if (checked_dispatcher == dispatcher)
        checked_dispatcher.reset();
}

bool off_ui_thread() {
    const auto ui = checked();
    return ui && !ui->on_ui_thread() && !ui->closed();
}

void called_off_ui_thread(const char* where) {
    // Straight to stderr: the logger may itself be what the racing threads share.
    std::fprintf(stderr, "%s belongs to the UI thread but was called from another thread\n", where);
    std::fflush(stderr);
    std::abort();
}

}  // namespace kestro
