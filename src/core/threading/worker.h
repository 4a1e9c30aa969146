#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace kestro {

// A worker thread that the UI thread may wait for: while it waits it keeps
// running the calls that workers queue for the UI thread, so a worker that is
// itself waiting for the UI thread never deadlocks the exit.
class Worker {
  public:
    Worker() = default;
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void start(std::string name, std::function<void()> body);
    bool running() const;
    void join();

  private:
    std::thread thread_;
    std::shared_ptr<std::atomic<bool>> done_;
};

}  // namespace kestro
