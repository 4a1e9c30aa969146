#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/api/api.h"
#include "core/punches/punch_outbox.h"
#include "core/threading/runtime.h"
#include "core/util/clocks.h"

namespace kestro {

// Thrown by a sender's Send for a punch that can never be sent (taken for
// another registration): it is deleted, with a warning.
class UnsendablePunch : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Sends kept punches in their sequence, one at a time, on a thread of its
// own: at once when started if the outbox holds punches by then (left by an
// earlier run), whenever a server exchange has just succeeded, and otherwise
// again after a back-off that doubles from `first_retry` up to `max_retry`
// while punches wait; never before a Retry-After the server gave has passed.
//
// A punch is sent at most once. It is marked in flight when its request is
// about to be written on an established connection (Send's `written`). It
// leaves the outbox when the server has answered it with an envelope,
// whatever its status, and when the server refused it for good (a 4xx other
// than 401, 408 and 429), with a warning. It is set aside as unconfirmed
// when its request may have reached the server (written, then no usable
// answer: a read time-out, a dropped connection, a reply that is not the
// server's, a 5xx other than 503). It stays, as it is (the same instant, the
// same picture), when it certainly never left or the server did not handle
// it (401 once a new token was refused too, 408, 429, 503): then the sender
// waits for its back-off or the server's Retry-After.
class PunchSender {
  public:
    using Reply = KestroResponse<std::optional<EventReport>>;
    // Sends one punch's face event; calls `written` just before its request
    // is written (false: stop, unsent). Throws as DataService does.
    using Send = std::function<Reply(const KeptPunch& punch, const std::function<bool()>& written)>;
    // Runs on the sender's thread once the server has answered a punch.
    using Answered = std::function<void(const KeptPunch& punch, const Reply& reply)>;
    // Runs on the sender's thread for a punch refused for good (deleted) or
    // set aside as unconfirmed, with the reason.
    using Lost = std::function<void(const KeptPunch& punch, const std::string& why)>;

    struct Options {
        std::chrono::milliseconds first_retry{5000};
        std::chrono::milliseconds max_retry{300000};
        // Back-offs run on the steady clock; with manual clocks the sender
        // waits for clock_moved(), not for time.
        Clocks clocks;
    };
    struct Listeners {
        Lost refused;
        Lost set_aside;
        // Runs on the sender's thread when the outbox set aside or deleted
        // punches on its own while the sender looked for the next one (left
        // in flight by an earlier run, restored from a copy, expired).
        std::function<void()> sorted_out;
    };

    // Its thread is one of `runtime`'s exit threads.
    PunchSender(Runtime& runtime, std::shared_ptr<PunchOutbox> outbox, Send send, Answered answered,
                Options options, Listeners listeners = {});
    ~PunchSender();
    PunchSender(const PunchSender&) = delete;
    PunchSender& operator=(const PunchSender&) = delete;

    // A server exchange succeeded: try now. Any thread; returns at once.
    void server_reachable();
    // A punch has been kept: try after the first back-off, unless a try is
    // already due. Any thread; returns at once.
    void punch_kept();
    // The clock of the options was moved: a back-off may have run out.
    void clock_moved();
    // Ends the thread after its current exchange; waits for nothing (the
    // program's exit waits for it, bounded, as for other server calls).
    void stop();

  private:
    struct State;
    static void run(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
};

}  // namespace kestro
