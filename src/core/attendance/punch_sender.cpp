#include "core/attendance/punch_sender.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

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
    bool kept = false;    // a punch was kept since the last look
    bool stopped = false;
};

PunchSender::PunchSender(std::shared_ptr<PunchOutbox> outbox, Send send, Answered answered,
                         Options options)
    : state_(std::make_shared<State>()) {
    state_->outbox = std::move(outbox);
    state_->send = std::move(send);
    state_->answered = std::move(answered);
    state_->options = std::move(options);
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

void PunchSender::clock_moved() {
    // Taken and let go: the thread is either waiting, and sees the clock
    // anew, or about to read it.
    { std::lock_guard lock(state_->mutex); }
    state_->wake.notify_all();
}

void PunchSender::punch_kept() {
    {
        std::lock_guard lock(state_->mutex);
        state_->kept = true;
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

namespace {

// What becomes of a punch after a failed send.
enum class Fate {
    later,       // certainly not recorded: kept, tried again after the back-off
    refused,     // refused for good: deleted
    maybe_sent,  // may have been recorded: deleted, never sent again
};

Fate fate_of_refusal(const DeviceNotRegistered& e) {
    const long status = e.status();
    // No registration, no credentials, or the token request refused: the
    // face event never went out.
    if (status == 0 || e.api() == "oauth/token")
        return Fate::later;
    if (status == 401 || status == 408 || status == 429 || status == 503)
        return Fate::later;
    if (status >= 500)
        return Fate::maybe_sent;
    return Fate::refused;
}

}  // namespace

void PunchSender::run(std::shared_ptr<State> state) {
    using Clock = std::chrono::steady_clock;
    const auto now = [&] { return state->options.clock ? state->options.clock() : Clock::now(); };
    auto backoff = state->options.first_retry;
    bool retry_pending = false;
    Clock::time_point retry_at = now();
    const auto retry_later = [&] {
        retry_pending = true;
        retry_at = now() + backoff;
        backoff = std::min(backoff * 2, state->options.max_retry);
    };
    while (true) {
        {
            std::unique_lock lock(state->mutex);
            if (state->kept && !retry_pending) {
                // A new punch waits: tried on its own, whoever else calls.
                retry_pending = true;
                retry_at = now() + state->options.first_retry;
            }
            state->kept = false;
            const auto retry_due = [&] { return retry_pending && now() >= retry_at; };
            const auto due = [&] {
                return state->stopped || state->try_now || state->kept || retry_due();
            };
            if (retry_pending && !state->options.clock) {
                state->wake.wait_until(lock, retry_at, due);
            } else {
                state->wake.wait(lock, due);
            }
            if (state->stopped)
                return;
            // Woken only by a newly kept punch: its retry is set above.
            if (!state->try_now && !retry_due())
                continue;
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
            if (!state->outbox->mark_in_flight(punch->id)) {
                retry_later();
                break;
            }
            std::optional<Reply> reply;
            Fate fate = Fate::later;
            std::string why;
            try {
                reply = state->send(*punch);
            } catch (const UnsendablePunch& e) {
                spdlog::warn("The kept punch of {} cannot be sent ({}): deleted", punch->time,
                             e.what());
                state->outbox->remove(punch->id);
                continue;
            } catch (const CannotConnectServer& e) {
                fate = e.never_sent() ? Fate::later : Fate::maybe_sent;
                why = e.what();
            } catch (const DeviceNotRegistered& e) {
                fate = fate_of_refusal(e);
                why = e.status() != 0 ? "HTTP status " + std::to_string(e.status()) : e.what();
            } catch (const TokenError& e) {
                fate = Fate::later;  // before the face event went out
                why = e.what();
            } catch (const std::exception& e) {
                fate = Fate::maybe_sent;
                why = e.what();
            }
            if (reply) {
                state->outbox->remove(punch->id);
                backoff = state->options.first_retry;
                if (state->answered)
                    state->answered(*punch, *reply);
                continue;
            }
            if (fate == Fate::later) {
                spdlog::info("A kept punch of {} is not sent yet: {}", punch->time, why);
                state->outbox->unmark(punch->id);
                retry_later();
                break;
            }
            if (fate == Fate::refused) {
                spdlog::warn("The server refused the kept punch of {} ({}): deleted", punch->time,
                             why);
            } else {
                spdlog::warn("The kept punch of {} may have been recorded ({}): not sent again",
                             punch->time, why);
            }
            state->outbox->remove(punch->id);
        }
    }
}

}  // namespace kestro
