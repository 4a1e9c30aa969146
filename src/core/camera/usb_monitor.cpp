/*
 * Delivers USB device events to a handler on a dedicated thread. The constructor prepares the udev
 * monitor and an eventfd, start() enables reception and launches watch(), and stop() writes to the
 * eventfd so that a poll without a timeout returns. The handler runs on the watching thread, so it
 * must do its own hand-over to any other.
 */
#include "core/camera/usb_monitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include "core/util/thread_name.h"

namespace kestro {

UsbMonitor::UsbMonitor(Handler handler) : handler_(std::move(handler)) {
    context_.reset(udev_new());
    // Each step needs the object made by the one before. A failure leaves monitor_ null, which
    // start() turns into a warning and false.
    if (context_)
        monitor_.reset(udev_monitor_new_from_netlink(context_.get(), "udev"));
    if (monitor_)
        udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), "usb", nullptr);
    wake_fd_ = UniqueFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
}

UsbMonitor::~UsbMonitor() {
    stop();
}

bool UsbMonitor::start() {
    if (thread_.joinable())
        return true;
    if (!monitor_ || !wake_fd_.valid() || udev_monitor_enable_receiving(monitor_.get()) < 0) {
        spdlog::warn("USB hot-plug events are not available; a re-plugged camera needs a restart");
        return false;
    }
    thread_ = std::thread([this] { watch(); });
    return true;
}

void UsbMonitor::stop() {
    if (!thread_.joinable())
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wake_fd_.get(), &one, sizeof one);
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

void UsbMonitor::watch() {
    set_thread_name("usb-watch");
    const int monitor_fd = udev_monitor_get_fd(monitor_.get());
    for (;;) {
        pollfd fds[2] = {{monitor_fd, POLLIN, 0}, {wake_fd_.get(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        // Tested before the monitor, so a stop wins over device events that became ready in the
        // same poll.
        if (fds[1].revents != 0)
            return;
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        const Owned<udev_device, udev_device_unref> device(
            udev_monitor_receive_device(monitor_.get()));
        if (!device)
            continue;
        const char* action = udev_device_get_action(device.get());
        const auto devnum = static_cast<unsigned long>(udev_device_get_devnum(device.get()));
        const std::string action_text = action != nullptr ? action : "";
        // An exception leaving the thread's function would end the process.
        try {
            handler_(action_text, devnum);
        } catch (const std::exception& e) {
            spdlog::error("USB event handler failed: {}", e.what());
        }
    }
}

}  // namespace kestro
