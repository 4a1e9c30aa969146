/*
 * Starts threads of two kinds and waits for them with a time limit. A kept thread sits joinable in
 * a list under a mutex and raises its done flag after its body; it is joined when a later one
 * starts, at exit or in the destructor. A detached thread is only counted, and waiting for it
 * polls that count.
 */
#include "core/threading/runtime.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "core/util/thread_name.h"

namespace kestro {

namespace {

struct Kept {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};

}  // namespace

struct Runtime::Threads {
    std::mutex mutex;
    std::vector<Kept> kept;
    // Shared with the detached threads, which may outlive the runtime.
    std::shared_ptr<std::atomic<int>> detached = std::make_shared<std::atomic<int>>(0);
};

Runtime::Runtime(std::shared_ptr<UiDispatcher> ui)
    : ui_(std::move(ui)), threads_(std::make_unique<Threads>()) {
    if (ui_)
        check_ui_thread_of(ui_);
}

Runtime::~Runtime() {
    // What exit did not wait for (a test's runtime, a call that outlasted
    // the exit's wait) is joined here: no joinable thread is destroyed.
    std::vector<Kept> left;
    {
        std::lock_guard lock(threads_->mutex);
        // Taken out first so the joins run without the lock, which a body still running needs to
        // start another kept thread.
        left.swap(threads_->kept);
    }
    for (auto& kept : left) {
        if (kept.thread.joinable())
            kept.thread.join();
    }
    if (ui_)
        stop_checking_ui_thread_of(ui_);
}

void Runtime::keep_until_exit(std::string name, std::function<void()> body) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([name = std::move(name), body = std::move(body), done] {
        set_thread_name(name);
        body();
        *done = true;
    });
    std::lock_guard lock(threads_->mutex);
    // Finished threads are joined here, so a kiosk that runs for weeks keeps none.
    auto& kept = threads_->kept;
    for (auto it = kept.begin(); it != kept.end();) {
        // The flag is set after the body returns, so this join under the lock waits only for the
        // thread's last steps.
        if (*it->done) {
            it->thread.join();
            it = kept.erase(it);
        } else {
            ++it;
        }
    }
    kept.push_back({std::move(thread), std::move(done)});
}

bool Runtime::join_exit_threads(std::chrono::milliseconds timeout) {
    std::vector<Kept> all;
    {
        std::lock_guard lock(threads_->mutex);
        all.swap(threads_->kept);
    }
    const auto all_done = [&all] {
        for (const auto& k : all) {
            if (!*k.done)
                return false;
        }
        return true;
    };
    if (ui_ && ui_->on_ui_thread()) {
        ui_->serve_until(all_done, timeout);
    } else {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!all_done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    bool finished = true;
    std::lock_guard lock(threads_->mutex);
    for (auto& k : all) {
        // The flag is read again, as a thread may finish just after the wait gave up. With two of
        // three done, two are joined, the third goes back on the list and the result is false.
        if (*k.done) {
            k.thread.join();
        } else {
            finished = false;
            threads_->kept.push_back(std::move(k));
        }
    }
    return finished;
}

void Runtime::start_detached(std::string name, std::function<void()> body) {
    auto count = threads_->detached;
    // Counted before the thread starts, so a wait that begins right after this call sees it.
    ++*count;
    std::thread([name = std::move(name), body = std::move(body), count = std::move(count)] {
        set_thread_name(name);
        body();
        --*count;
    }).detach();
}

bool Runtime::wait_for_detached_threads(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (*threads_->detached > 0) {
        // The count is read before the deadline, so a timeout of 0 still returns true when none
        // are running.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void post_unless_disposed(const std::shared_ptr<UiDispatcher>& ui, Receiver::Token alive,
                          std::function<void()> call) {
    auto guarded = [alive = std::move(alive), call = std::move(call)] {
        if (alive->load())
            call();
    };
    if (ui) {
        // Once the dispatcher has closed, post drops the call without running it.
        ui->post(std::move(guarded));
    } else {
        guarded();
    }
}

}  // namespace kestro
