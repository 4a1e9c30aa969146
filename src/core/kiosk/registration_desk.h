#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "core/api/discovery.h"
#include "core/api/registration.h"
#include "core/threading/runtime.h"
#include "core/util/backoff.h"
#include "core/util/clocks.h"

namespace kestro {

struct RegistrationDeskOptions {
    http::CallOptions exchange = REGISTRATION_CALL_OPTIONS;
    DiscoveryOptions discovery;
    Clocks clocks;  // the back-off after wrong tokens runs on the steady one
};

// The registration screen's work: the registration exchange, with wrong
// tokens slowing the next try down, and the search for the server on the
// local network. Both run off the UI thread; their results come on the UI
// thread, and none after close(). Belongs to the UI thread.
class RegistrationDesk {
  public:
    explicit RegistrationDesk(Runtime& runtime, RegistrationDeskOptions options = {});
    RegistrationDesk(const RegistrationDesk&) = delete;
    RegistrationDesk& operator=(const RegistrationDesk&) = delete;

    // How long a new exchange must wait after wrong tokens; zero: it may start.
    std::chrono::seconds token_wait() const;
    // Exchanges `token` with the server at `url` for the device's
    // registration; `done` gets the device view or what went wrong. A wrong
    // token makes the next one wait (1 s, 2 s, 4 s... up to a minute); a
    // registration starts the count again.
    void exchange(const std::string& url, const std::string& token,
                  std::function<void(const RegistrationResult&)> done);
    // Asks the local network where the server is; `done` gets its address,
    // or nothing when no server answered.
    void search(std::function<void(const std::optional<std::string>&)> done);
    void close();
    // Where its work runs; the screens' own flags and notes use its dispatcher.
    Runtime& runtime() const { return runtime_; }

  private:
    Runtime& runtime_;
    RegistrationDeskOptions options_;
    Backoff token_backoff_{std::chrono::seconds(60)};
    Receiver receiver_;
};

}  // namespace kestro
