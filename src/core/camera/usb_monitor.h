#pragma once

#include <libudev.h>

#include <functional>
#include <string>
#include <thread>

struct udev;
struct udev_monitor;

#include "core/util/unique_handle.h"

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
    Owned<udev, udev_unref> context_;
    Owned<udev_monitor, udev_monitor_unref> monitor_;
    UniqueFd wake_fd_;
    std::thread thread_;
};

}  // namespace kestro
