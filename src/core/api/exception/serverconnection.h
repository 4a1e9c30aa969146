#pragma once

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

// The server refused the call, or the kiosk holds no registration.
class DeviceNotRegistered : public std::runtime_error {
  public:
    explicit DeviceNotRegistered(const std::string& what, long status = 0, std::string api = {})
        : std::runtime_error(what), status_(status), api_(std::move(api)) {}
    // The HTTP status of a refusal; 0 when nothing was refused (no registration).
    long status() const { return status_; }
    // The path the server refused ("oauth/token" for the token request).
    const std::string& api() const { return api_; }

  private:
    long status_;
    std::string api_;
};

}  // namespace kestro
