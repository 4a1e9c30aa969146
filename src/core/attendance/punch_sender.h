#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/api/api.h"
#include "core/state/punch_outbox.h"

namespace kestro {

// Thrown by a sender's Send for a punch that can never be sent (taken for
// another registration): it is deleted, with a warning.
class UnsendablePunch : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Sends kept punches, oldest first and one at a time, on a thread of its own:
// at once when started (punches left by an earlier run), whenever a server
// exchange has just succeeded, and otherwise again after a back-off that
// doubles from `first_retry` up to `max_retry` while the server stays out of
// reach. A punch leaves the outbox only once the server has answered it
// with an envelope, whatever its status; a failure of any kind keeps it, to
// be sent again later as it is (the same instant, the same picture).
class PunchSender {
  public:
    using Reply = KestroResponse<std::optional<EventReport>>;
    // Sends one punch's face event; throws as DataService does.
    using Send = std::function<Reply(const KeptPunch& punch)>;
    // Runs on the sender's thread once the server has answered a punch.
    using Answered = std::function<void(const KeptPunch& punch, const Reply& reply)>;

    struct Options {
        std::chrono::milliseconds first_retry{5000};
        std::chrono::milliseconds max_retry{300000};
    };

    PunchSender(std::shared_ptr<PunchOutbox> outbox, Send send, Answered answered, Options options);
    ~PunchSender();
    PunchSender(const PunchSender&) = delete;
    PunchSender& operator=(const PunchSender&) = delete;

    // A server exchange succeeded: try now. Any thread; returns at once.
    void server_reachable();
    // Ends the thread after its current exchange; waits for nothing (the
    // program's exit waits for it, bounded, as for other server calls).
    void stop();

  private:
    struct State;
    static void run(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
};

}  // namespace kestro
