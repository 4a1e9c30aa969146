#pragma once

#include <stdexcept>
#include <string>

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
    using std::runtime_error::runtime_error;
};

}  // namespace kestro
