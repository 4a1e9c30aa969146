#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace kestro {

// The server is unreachable, or its reply is unusable.
class CannotConnectServer : public std::runtime_error {
  public:
    explicit CannotConnectServer(const std::string& what, bool never_sent = false)
        : std::runtime_error(what), never_sent_(never_sent) {}
    // The call failed before any byte of its request left this machine: the
    // server certainly never saw it (false whenever that is not certain).
    bool never_sent() const { return never_sent_; }

  private:
    bool never_sent_;
};

// A reply that is not the attendance server's envelope (a proxy's or a
// captive portal's page): the request may have reached the server all the
// same. `reply()` says what came, for log lines: "the reply is not the
// server's: HTTP 200 text/html".
class NotTheServersReply : public CannotConnectServer {
  public:
    NotTheServersReply(const std::string& what, std::string reply)
        : CannotConnectServer(what), reply_(std::move(reply)) {}
    const std::string& reply() const { return reply_; }

  private:
    std::string reply_;
};

// The server refused the call, or the kiosk holds no registration.
class DeviceNotRegistered : public std::runtime_error {
  public:
    explicit DeviceNotRegistered(const std::string& what, long status = 0, std::string api = {},
                                 std::optional<std::chrono::seconds> retry_after = {})
        : std::runtime_error(what),
          status_(status),
          api_(std::move(api)),
          retry_after_(retry_after) {}
    // The HTTP status of a refusal; 0 when nothing was refused (no registration).
    long status() const { return status_; }
    // The path the server refused ("oauth/token" for the token request).
    const std::string& api() const { return api_; }
    // How long the server asked to wait (429, 503), bounded; none when it did not say.
    std::optional<std::chrono::seconds> retry_after() const { return retry_after_; }

  private:
    long status_;
    std::string api_;
    std::optional<std::chrono::seconds> retry_after_;
};

// What a refusal means for a face event it answered.
enum class Refusal {
    not_handled,  // nothing recorded, try again later: 401, 408, 429, 503, or no call made
    unconfirmed,  // may have been recorded: 500, 502, 504 and other server errors
    refused,      // refused for good: any other status of 400 or above
};
Refusal refusal_of(const DeviceNotRegistered& e);

}  // namespace kestro
