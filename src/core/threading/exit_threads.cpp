/*
 * Runs background threads in two ways and lets the program's end wait for both. Kept threads sit
 * in one mutex-guarded list, each beside a flag set once its body returns; a later start,
 * join_exit_threads or the list's destructor joins them. Detached threads are only counted, and
 * the wait for them polls that count.
 */
#include "core/threading/exit_threads.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/threading/dispatcher.h"
#include "core/util/thread_name.h"

namespace kestro {

namespace {

struct Kept {
    std::thread thread;
    // Shared with the thread, so the flag stays valid whichever of the two goes first.
    std::shared_ptr<std::atomic<bool>> done;
};

std::mutex mutex;
std::atomic<int> detached_count = 0;

// Joins what is left when the process ends, so no joinable thread is destroyed.
struct Threads {
    std::vector<Kept> list;
    ~Threads() {
        for (auto& k : list) {
            if (k.thread.joinable())
                k.thread.join();
        }
    }
};
Threads threads;

}  // namespace

void keep_until_exit(std::string name, std::function<void()> body) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([name = std::move(name), body = std::move(body), done] {
        set_thread_name(name);
        body();
        *done = true;
    });
    std::lock_guard lock(mutex);
    // Finished threads are joined here, so a kiosk that runs for weeks keeps none.
    for (auto it = threads.list.begin(); it != threads.list.end();) {
        // A set flag means the body has returned, so this join is brief even with the mutex held.
        if (*it->done) {
            it->thread.join();
            it = threads.list.erase(it);
        } else {
            ++it;
        }
    }
    threads.list.push_back({std::move(thread), std::move(done)});
}

bool join_exit_threads(std::chrono::milliseconds timeout) {
    std::vector<Kept> all;
    {
        std::lock_guard lock(mutex);
        // Taking the list out lets the wait run without the mutex; a body that calls
        // keep_until_exit meanwhile does not block.
        all.swap(threads.list);
    }
    const auto all_done = [&all] {
        for (const auto& k : all) {
            if (!*k.done)
                return false;
        }
        return true;
    };
    const auto dispatcher = ui_dispatcher();
    if (dispatcher && dispatcher->on_ui_thread()) {
        dispatcher->serve_until(all_done, timeout);
    } else {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!all_done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    bool finished = true;
    std::lock_guard lock(mutex);
    for (auto& k : all) {
        // The flag is read again, so a thread that ended just after the timeout is still joined.
        if (*k.done) {
            k.thread.join();
        } else {
            finished = false;
            threads.list.push_back(std::move(k));
        }
    }
    return finished;
}

void start_detached(std::string name, std::function<void()> body) {
    // Counted before the thread exists, so a wait that begins right after this call cannot see
    // zero too early.
    ++detached_count;
    std::thread([name = std::move(name), body = std::move(body)] {
        set_thread_name(name);
        body();
        --detached_count;
    }).detach();
}

bool wait_for_detached_threads(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (detached_count > 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace kestro
