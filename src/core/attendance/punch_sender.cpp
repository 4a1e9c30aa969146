#include "core/attendance/punch_sender.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "core/threading/exit_threads.h"

namespace kestro {

struct PunchSender::State {
    std::shared_ptr<PunchOutbox> outbox;
    Send send;
    Answered answered;
    Options options;
    std::mutex mutex;
    std::condition_variable wake;
    bool try_now = true;  // guarded by mutex; at start: an earlier run's punches
    bool stopped = false;
};

PunchSender::PunchSender(std::shared_ptr<PunchOutbox> outbox, Send send, Answered answered,
                         Options options)
    : state_(std::make_shared<State>()) {
    state_->outbox = std::move(outbox);
    state_->send = std::move(send);
    state_->answered = std::move(answered);
    state_->options = options;
    keep_until_exit("punch-sender", [state = state_] { run(state); });
}

PunchSender::~PunchSender() {
    stop();
}

void PunchSender::server_reachable() {
    {
        std::lock_guard lock(state_->mutex);
        state_->try_now = true;
    }
    state_->wake.notify_all();
}

void PunchSender::stop() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopped = true;
    }
    state_->wake.notify_all();
}

void PunchSender::run(std::shared_ptr<State> state) {
    using Clock = std::chrono::steady_clock;
    auto backoff = state->options.first_retry;
    bool retry_pending = false;
    Clock::time_point retry_at = Clock::now();
    while (true) {
        {
            std::unique_lock lock(state->mutex);
            const auto due = [&] { return state->stopped || state->try_now; };
            if (retry_pending) {
                state->wake.wait_until(lock, retry_at, due);
            } else {
                state->wake.wait(lock, due);
            }
            if (state->stopped)
                return;
            state->try_now = false;  // a retry that came due, or a wake-up
        }
        retry_pending = false;
        // Oldest first, one at a time, until none is left or the server is
        // out of reach again.
        while (true) {
            {
                std::lock_guard lock(state->mutex);
                if (state->stopped)
                    return;
            }
            const auto punch = state->outbox->oldest();
            if (!punch)
                break;
            Reply reply;
            try {
                reply = state->send(*punch);
            } catch (const UnsendablePunch& e) {
                spdlog::warn("The kept punch of {} cannot be sent ({}): deleted", punch->time,
                             e.what());
                state->outbox->remove(punch->id);
                continue;
            } catch (const std::exception& e) {
                spdlog::info("A kept punch of {} is not sent yet: {}", punch->time, e.what());
                retry_pending = true;
                retry_at = Clock::now() + backoff;
                backoff = std::min(backoff * 2, state->options.max_retry);
                break;
            }
            state->outbox->remove(punch->id);
            backoff = state->options.first_retry;
            if (state->answered)
                state->answered(*punch, reply);
        }
    }
}

}  // namespace kestro
