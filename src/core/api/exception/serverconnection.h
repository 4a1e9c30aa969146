#pragma once

#include <stdexcept>
#include <string>

namespace kestro {

// The server is unreachable, or its reply is unusable.
class CannotConnectServer : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The server refused the call, or the kiosk holds no registration.
class DeviceNotRegistered : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace kestro
