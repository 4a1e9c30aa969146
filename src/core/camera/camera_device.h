#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <opencv2/core.hpp>

#include "core/camera/frame.h"
#include "core/camera/frame_source.h"
#include "core/threading/observable.h"
#include "core/threading/runtime.h"
#include "core/util/clocks.h"

namespace kestro {

class UsbMonitor;

struct CameraOptions {
    FrameSourceFactory source_factory = default_frame_source_factory();
    bool watch_usb = true;  // tests inject events through usb_device_event_handler
    // The frame pacing reads the steady clock.
    Clocks clocks;
};

// Owns the camera: a capture thread reads every frame, lets at most
// max_frame_rate a second through (with a preview picture at the size the
// owner shows it, mirrored unless told otherwise) and hands the newest to the
// owner's callback on the UI thread.
// Follows the owner's enable flag and restarts on a USB "bind" event.
class CameraDevice {
  public:
    using FrameCallback = std::function<void(const Frame& frame)>;
    using StatusCallback = std::function<void(bool available)>;

    using Options = CameraOptions;

    // The capture thread is one of `runtime`'s detached threads.
    CameraDevice(Runtime& runtime, std::shared_ptr<ObservableBool> camera_enable_flag,
                 FrameCallback frame_capture_callback, double max_frame_rate = 20, bool flip = true,
                 CameraOptions options = {});
    ~CameraDevice();
    CameraDevice(const CameraDevice&) = delete;
    CameraDevice& operator=(const CameraDevice&) = delete;

    void set_camera_status_callback(StatusCallback camera_status_callback);
    bool is_camera_available() const;
    void try_start_camera();
    // Ends the device for good; waits neither for a read nor for the thread.
    void stop();
    void usb_device_event_handler(const std::string& action, unsigned long devnum);

    bool capture_thread_alive() const;
    // The shortest time between two delivered frames, from the frame rate.
    double min_frame_interval_ns() const;

    // The area the preview is shown in, in device pixels: frames from now on
    // carry a preview picture fitted into it. Any thread.
    void set_preview_box(int width, int height);
    // Any thread: frames carry an analysis picture (CameraFrame::analysis) at
    // most `per_second` times a second; 0 (the default) makes none.
    void set_analysis_rate(double per_second);
    // Frames made so far and the buffers they hold, for the statistics.
    std::size_t frame_buffers() const;

  private:
    struct State;
    static void open_camera(const std::shared_ptr<State>& state,
                            const std::shared_ptr<std::atomic<bool>>& stop);

    Runtime& runtime_;
    std::shared_ptr<State> state_;
    std::unique_ptr<UsbMonitor> monitor_;
    Subscription enable_observer_;
};

// Whether a frame read `elapsed_ns` after the last delivery goes through.
inline bool frame_due(std::int64_t elapsed_ns, double min_frame_interval_ns) {
    return static_cast<double>(elapsed_ns) >= min_frame_interval_ns;
}

}  // namespace kestro
