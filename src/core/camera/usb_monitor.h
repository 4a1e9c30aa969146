#pragma once

#include <functional>
#include <string>
#include <thread>

struct udev;
struct udev_monitor;

namespace kestro {

// Watches the kernel's USB hot-plug events through libudev on a thread of its
// own, which stop() wakes and ends at once.
class UsbMonitor {
  public:
    using Handler = std::function<void(const std::string& action, unsigned long devnum)>;

    explicit UsbMonitor(Handler handler);
    ~UsbMonitor();
    UsbMonitor(const UsbMonitor&) = delete;
    UsbMonitor& operator=(const UsbMonitor&) = delete;

    // Starts receiving; false (with a warning logged) when no monitor could be made.
    bool start();
    void stop();

  private:
    void watch();

    Handler handler_;
    udev* context_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    int wake_fd_ = -1;
    std::thread thread_;
};

}  // namespace kestro
