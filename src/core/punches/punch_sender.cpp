#include "core/punches/punch_sender.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/threading/runtime.h"

namespace kestro {

struct PunchSender::State {
    std::shared_ptr<PunchOutbox> outbox;
    Send send;
    Answered answered;
    Options options;
    Listeners listeners;
    std::mutex mutex;
    std::condition_variable wake;
    bool try_now = false;  // guarded by mutex
    bool kept = false;     // a punch was kept since the last look
    bool stopped = false;
};

PunchSender::PunchSender(Runtime& runtime, std::shared_ptr<PunchOutbox> outbox, Send send,
                         Answered answered, Options options, Listeners listeners)
    : state_(std::make_shared<State>()) {
    state_->listeners = std::move(listeners);
    state_->outbox = std::move(outbox);
    state_->send = std::move(send);
    state_->answered = std::move(answered);
    state_->options = std::move(options);
    // An earlier run's punches go at once. Decided here, not on the thread:
    // a punch kept after this line waits for its first back-off like any
    // other, however late the thread starts.
    state_->try_now = state_->outbox->count() + state_->outbox->unconfirmed_count() > 0;
    runtime.keep_until_exit("punch-sender", [state = state_] { run(state); });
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
    later,        // certainly not recorded: kept, tried again after the back-off
    refused,      // refused for good: deleted
    unconfirmed,  // may have been recorded: set aside, never sent again by itself
};

}  // namespace

void PunchSender::run(std::shared_ptr<State> state) {
    using Clock = std::chrono::steady_clock;
    const auto now = [&] { return state->options.clocks.steady(); };
    auto backoff = state->options.first_retry;
    bool retry_pending = false;
    Clock::time_point retry_at = now();
    // The server's Retry-After: nothing goes before it, whoever wakes the sender.
    std::optional<Clock::time_point> hold_until;
    const auto retry_later = [&](std::optional<std::chrono::seconds> server_asked) {
        retry_pending = true;
        if (server_asked) {
            retry_at = now() + *server_asked;
            hold_until = retry_at;
        } else {
            retry_at = now() + backoff;
            backoff = std::min(backoff * 2, state->options.max_retry);
        }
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
            const auto held = [&] { return hold_until && now() < *hold_until; };
            const auto retry_due = [&] { return retry_pending && now() >= retry_at; };
            const auto due = [&] {
                return state->stopped ||
                       (!held() && (state->try_now || state->kept || retry_due()));
            };
            if ((retry_pending || held()) && !state->options.clocks.manual) {
                state->wake.wait_until(lock, held() ? *hold_until : retry_at, due);
            } else {
                state->wake.wait(lock, due);
            }
            if (state->stopped)
                return;
            if (held())
                continue;
            // Woken only by a newly kept punch: its retry is set above.
            if (!state->try_now && !retry_due())
                continue;
            state->try_now = false;  // a retry that came due, or a wake-up
        }
        retry_pending = false;
        hold_until.reset();
        // In sequence, one at a time, until none is left or the server is
        // out of reach again.
        while (true) {
            {
                std::lock_guard lock(state->mutex);
                if (state->stopped)
                    return;
            }
            const auto punch = state->outbox->oldest();
            if (state->outbox->take_sorted_out() && state->listeners.sorted_out)
                state->listeners.sorted_out();
            if (!punch)
                break;
            // In flight only once its request is about to be written: a stop
            // or a failure before that leaves it kept, as it was.
            bool marked = false;
            const std::function<bool()> written = [&] {
                if (!marked)
                    marked = state->outbox->mark_in_flight(punch->id);
                return marked;
            };
            std::optional<Reply> reply;
            Fate fate = Fate::later;
            std::string why;
            std::optional<std::chrono::seconds> server_asked;
            try {
                reply = state->send(*punch, written);
            } catch (const UnsendablePunch& e) {
                spdlog::warn("The kept punch of {} cannot be sent ({}): deleted", punch->time,
                             e.what());
                state->outbox->remove(punch->id);
                continue;
            } catch (const NotTheServersReply& e) {
                fate = marked ? Fate::unconfirmed : Fate::later;
                why = e.reply();
            } catch (const CannotConnectServer& e) {
                // Never sent: the last request never left (an earlier one of the
                // call was refused with 401, which records nothing).
                fate = marked && !e.never_sent() ? Fate::unconfirmed : Fate::later;
                why = e.what();
            } catch (const DeviceNotRegistered& e) {
                switch (refusal_of(e)) {
                    case Refusal::not_handled:
                        fate = Fate::later;
                        break;
                    case Refusal::unconfirmed:
                        fate = marked ? Fate::unconfirmed : Fate::later;
                        break;
                    case Refusal::refused:
                        fate = Fate::refused;
                        break;
                }
                why = e.status() != 0 ? "HTTP status " + std::to_string(e.status()) : e.what();
                server_asked = e.retry_after();
            } catch (const TokenError& e) {
                fate = Fate::later;  // before the face event went out
                why = e.what();
            } catch (const std::exception& e) {
                fate = marked ? Fate::unconfirmed : Fate::later;
                why = e.what();
            }
            if (reply) {
                state->outbox->remove(punch->id);
                backoff = state->options.first_retry;
                if (state->answered)
                    state->answered(*punch, *reply);
                continue;
            }
            switch (fate) {
                case Fate::later:
                    state->outbox->unmark(punch->id);
                    retry_later(server_asked);
                    // Once the next try is set: a test moves its clock after this line.
                    spdlog::info("A kept punch of {} is not sent yet: {}", punch->time, why);
                    break;
                case Fate::refused:
                    spdlog::warn("The server refused the kept punch of {} ({}): deleted",
                                 punch->time, why);
                    state->outbox->remove(punch->id);
                    if (state->listeners.refused)
                        state->listeners.refused(*punch, why);
                    continue;
                case Fate::unconfirmed:
                    state->outbox->set_aside(punch->id, why);
                    if (state->listeners.set_aside)
                        state->listeners.set_aside(*punch, why);
                    continue;
            }
            break;
        }
    }
}

}  // namespace kestro
