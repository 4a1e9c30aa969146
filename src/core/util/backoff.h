#pragma once

#include <chrono>

namespace kestro {

// Failures in a row slow the next try down: after the n-th, the next try
// waits 2^(n-1) seconds (1, 2, 4...), at most `max_wait`. A success starts
// the count again.
class Backoff {
  public:
    using Clock = std::chrono::steady_clock;

    explicit Backoff(std::chrono::seconds max_wait) : max_wait_(max_wait) {}

    // How long until the next try; zero when now.
    std::chrono::seconds wait(Clock::time_point now) const {
        if (now >= next_try_)
            return std::chrono::seconds(0);
        return std::chrono::ceil<std::chrono::seconds>(next_try_ - now);
    }
    void failed(Clock::time_point now) {
        failures_ = failures_ < 16 ? failures_ + 1 : failures_;
        const auto pause = std::chrono::seconds(1LL << (failures_ - 1));
        next_try_ = now + (pause < max_wait_ ? pause : max_wait_);
    }
    void succeeded() {
        failures_ = 0;
        next_try_ = {};
    }

  private:
    std::chrono::seconds max_wait_;
    int failures_ = 0;
    Clock::time_point next_try_{};
};

}  // namespace kestro
