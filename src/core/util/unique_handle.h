#pragma once

#include <unistd.h>

#include <memory>
#include <utility>

namespace kestro {

// Calls `Free` on a C library's handle; for std::unique_ptr.
template <auto Free>
struct FreeWith {
    template <typename T>
    void operator()(T* handle) const {
        if (handle != nullptr)
            Free(handle);
    }
};

// A C library's handle released by `Free` when it goes, e.g.
// Owned<udev, udev_unref>.
template <typename T, auto Free>
using Owned = std::unique_ptr<T, FreeWith<Free>>;

// A file descriptor closed when it goes.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0)
            ::close(std::exchange(fd_, -1));
    }

  private:
    int fd_ = -1;
};

}  // namespace kestro
