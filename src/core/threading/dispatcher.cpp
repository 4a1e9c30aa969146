#include "core/threading/dispatcher.h"

#include <atomic>

#include "core/util/thread_name.h"

namespace kestro {

UiDispatcher::TaskId QueuedDispatcher::post(Task task, int delay_ms) {
    std::lock_guard lock(mutex_);
    if (closed_)
        return 0;
    const TaskId id = next_id_++;
    const Key key{Clock::now() + std::chrono::milliseconds(delay_ms < 0 ? 0 : delay_ms), id};
    queue_.emplace(key, std::move(task));
    keys_.emplace(id, key);
    wake_locked();
    return id;
}

void QueuedDispatcher::cancel(TaskId id) {
    std::lock_guard lock(mutex_);
    const auto it = keys_.find(id);
    if (it == keys_.end())
        return;
    queue_.erase(it->second);
    keys_.erase(it);
}

bool QueuedDispatcher::invoke_and_wait(Task task) {
    if (on_ui_thread()) {
        task();
        return true;
    }
    auto done = std::make_shared<bool>(false);
    std::unique_lock lock(mutex_);
    if (closed_)
        return false;
    const TaskId id = next_id_++;
    const Key key{Clock::now(), id};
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

std::size_t QueuedDispatcher::pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

std::optional<QueuedDispatcher::Clock::time_point> QueuedDispatcher::run_due() {
    for (;;) {
        Task task;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty())
                return std::nullopt;
            const auto first = queue_.begin();
            if (first->first.first > Clock::now())
                return first->first.first;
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
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        const auto next = run_due();
        const auto now = Clock::now();
        if (now >= deadline)
            return done();
        auto until = std::min(deadline, now + std::chrono::milliseconds(10));
        if (next && *next < until)
            until = *next;
        std::unique_lock lock(mutex_);
        const bool due_now = !queue_.empty() && queue_.begin()->first.first <= Clock::now();
        if (!due_now)
            changed_.wait_until(lock, until);
    }
    return true;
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
    woken_ = true;
    loop_wake_.notify_all();
}

void ThreadDispatcher::loop() {
    for (;;) {
        const auto next = run_due();
        std::unique_lock lock(loop_mutex_);
        if (stopping_)
            break;
        const auto woken = [this] { return woken_ || stopping_; };
        if (next) {
            loop_wake_.wait_until(lock, *next, woken);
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
std::mutex global_mutex;
std::shared_ptr<UiDispatcher> global_dispatcher;
}  // namespace

std::shared_ptr<UiDispatcher> ui_dispatcher() {
    std::lock_guard lock(global_mutex);
    return global_dispatcher;
}

void set_ui_dispatcher(std::shared_ptr<UiDispatcher> dispatcher) {
    std::lock_guard lock(global_mutex);
    global_dispatcher = std::move(dispatcher);
}

}  // namespace kestro
