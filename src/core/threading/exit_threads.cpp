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
    std::shared_ptr<std::atomic<bool>> done;
};

std::mutex mutex;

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
        if (*it->done) {
            it->thread.join();
            it = threads.list.erase(it);
        } else {
            ++it;
        }
    }
    threads.list.push_back({std::move(thread), std::move(done)});
}

void join_exit_threads() {
    std::vector<Kept> all;
    {
        std::lock_guard lock(mutex);
        all.swap(threads.list);
    }
    if (auto queued = std::dynamic_pointer_cast<QueuedDispatcher>(ui_dispatcher());
        queued && queued->on_ui_thread()) {
        queued->serve_until(
            [&all] {
                for (const auto& k : all) {
                    if (!*k.done)
                        return false;
                }
                return true;
            },
            std::chrono::hours(1));
    }
    for (auto& k : all) {
        if (k.thread.joinable())
            k.thread.join();
    }
}

}  // namespace kestro
