#pragma once

#include <exception>
#include <string>

namespace kestro {

// The server is unreachable, or its reply is unusable.
class CannotConnectServer : public std::exception {
  public:
    explicit CannotConnectServer(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

  private:
    std::string message_;
};

// The server refused the call, or the kiosk holds no registration.
class DeviceNotRegistered : public std::exception {
  public:
    explicit DeviceNotRegistered(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

  private:
    std::string message_;
};

}  // namespace kestro
