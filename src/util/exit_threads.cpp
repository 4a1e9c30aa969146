#include "util/exit_threads.h"

#include <mutex>
#include <vector>

namespace kestro {

namespace {

std::mutex mutex;

// Joins what is left when the process ends, so no joinable thread is destroyed.
struct Threads {
    std::vector<std::thread> list;
    ~Threads() {
        for (auto& t : list) {
            if (t.joinable()) t.join();
        }
    }
};
Threads threads;

}  // namespace

void keep_until_exit(std::thread thread) {
    std::lock_guard lock(mutex);
    threads.list.push_back(std::move(thread));
}

void join_exit_threads() {
    std::vector<std::thread> all;
    {
        std::lock_guard lock(mutex);
        all.swap(threads.list);
    }
    for (auto& t : all) {
        if (t.joinable()) t.join();
    }
}

}  // namespace kestro
