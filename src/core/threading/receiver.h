#pragma once

#include <atomic>
#include <memory>

namespace kestro {

// The "still there" flag of something that receives results of background
// work: a screen, a window. dispose() is called on the UI thread at the start
// of the receiver's dispose or destructor; results that reach the UI thread
// after that are dropped, so no result ever reaches a half-destroyed object.
class Receiver {
  public:
    using Token = std::shared_ptr<const std::atomic<bool>>;

    Receiver() = default;
    ~Receiver() { dispose(); }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    void dispose() { alive_->store(false); }
    bool disposed() const { return !alive_->load(); }
    Token token() const { return alive_; }

  private:
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace kestro
