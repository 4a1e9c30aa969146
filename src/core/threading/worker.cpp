/*
 * Runs one body at a time on its own thread; starting again first joins the previous run. A join
 * on the UI thread first serves queued calls until the body's flag is set, then joins the thread,
 * which by then has almost nothing left to do.
 */
#include "core/threading/worker.h"

#include <chrono>

#include "core/threading/dispatcher.h"
#include "core/util/thread_name.h"

namespace kestro {

Worker::~Worker() {
    join();
}

void Worker::start(std::string name, std::function<void()> body) {
    join();
    done_ = std::make_shared<std::atomic<bool>>(false);
    thread_ = std::thread([name = std::move(name), body = std::move(body), done = done_] {
        set_thread_name(name);
        body();
        *done = true;
    });
}

bool Worker::running() const {
    return done_ && !*done_;
}

void Worker::join() {
    if (!thread_.joinable())
        return;
    if (auto queued = std::dynamic_pointer_cast<QueuedDispatcher>(ui_dispatcher());
        queued && queued->on_ui_thread()) {
        const auto done = done_;
        queued->serve_until([done] { return done->load(); }, std::chrono::hours(1));
    }
    thread_.join();
}

}  // namespace kestro
