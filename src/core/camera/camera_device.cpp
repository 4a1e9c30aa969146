#include "core/camera/camera_device.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "core/camera/usb_monitor.h"
#include "core/util/log.h"
#include "core/util/program_output.h"

namespace kestro {

namespace {

std::uint64_t pack_box(int width, int height) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(std::max(width, 0))) << 32) |
           static_cast<std::uint32_t>(std::max(height, 0));
}

cv::Size unpack_box(std::uint64_t box) {
    return {static_cast<int>(box >> 32), static_cast<int>(box & 0xffffffffu)};
}

}  // namespace

// Everything the capture thread touches: shared, so the thread may outlive
// the device when its read never returns.
struct CameraDevice::State {
    std::shared_ptr<ObservableBool> enable_flag;
    bool flip = true;
    FrameCallback frame_callback;
    double min_frame_interval = 0;
    FrameSourceFactory source_factory;
    std::function<std::chrono::steady_clock::time_point()> clock;
    std::shared_ptr<FramePool> pool = FramePool::create();
    std::atomic<std::uint64_t> preview_box = 0;          // width << 32 | height
    std::atomic<std::int64_t> analysis_interval_ns = 0;  // 0: no analysis pictures

    std::atomic<bool> active = true;
    std::atomic<int> running_threads = 0;

    mutable std::mutex mutex;  // guards the members below; never held while opening or reading
    StatusCallback status_callback;
    bool capturing = false;  // a capture thread owns (or is opening) the source
    Frame image;
    std::shared_ptr<std::atomic<bool>> terminate_camera_thread;

    // Created last: its observer reads the members above.
    std::unique_ptr<ObservableBool> image_update_flag;
    Subscription image_observer;

    StatusCallback status() const {
        std::lock_guard lock(mutex);
        return status_callback;
    }
};

CameraDevice::CameraDevice(Runtime& runtime, std::shared_ptr<ObservableBool> camera_enable_flag,
                           FrameCallback frame_capture_callback, double max_frame_rate, bool flip,
                           CameraOptions options)
    : runtime_(runtime), state_(std::make_shared<State>()) {
    state_->enable_flag = std::move(camera_enable_flag);
    state_->flip = flip;
    state_->frame_callback = std::move(frame_capture_callback);
    state_->source_factory = std::move(options.source_factory);
    state_->clock = std::move(options.clocks.steady);
    if (options.watch_usb) {
        monitor_ =
            std::make_unique<UsbMonitor>([this](const std::string& action, unsigned long devnum) {
                usb_device_event_handler(action, devnum);
            });
    }

    // Frames go where the owner's enable flag tells its observers.
    if (const auto& ui = state_->enable_flag->dispatcher(); ui)
        state_->image_update_flag = std::make_unique<ObservableBool>(false, ui);
    else
        state_->image_update_flag = std::make_unique<ObservableBool>(false, IN_PLACE);
    std::weak_ptr<State> weak = state_;
    state_->image_observer = state_->image_update_flag->observe([weak](bool) {
        // image_received: the newest frame, whatever it is when this runs.
        const auto state = weak.lock();
        if (!state || !state->active)
            return;
        Frame frame;
        {
            std::lock_guard lock(state->mutex);
            frame = state->image;
        }
        state->frame_callback(frame);
    });

    state_->min_frame_interval = 1'000'000'000.0 / max_frame_rate;
    spdlog::info("Frame interval {:.1f} ns", state_->min_frame_interval);

    enable_observer_ = state_->enable_flag->observe([this](bool enabled) {
        if (enabled)
            try_start_camera();
    });
    try_start_camera();
    if (monitor_)
        monitor_->start();
}

CameraDevice::~CameraDevice() {
    stop();
}

void CameraDevice::set_camera_status_callback(StatusCallback camera_status_callback) {
    std::lock_guard lock(state_->mutex);
    state_->status_callback = std::move(camera_status_callback);
}

bool CameraDevice::is_camera_available() const {
    std::lock_guard lock(state_->mutex);
    return state_->capturing;
}

double CameraDevice::min_frame_interval_ns() const {
    return state_->min_frame_interval;
}

bool CameraDevice::capture_thread_alive() const {
    return state_->running_threads > 0;
}

void CameraDevice::set_preview_box(int width, int height) {
    state_->preview_box = pack_box(width, height);
}

void CameraDevice::set_analysis_rate(double per_second) {
    state_->analysis_interval_ns =
        per_second > 0 ? static_cast<std::int64_t>(1e9 / per_second) : std::int64_t{0};
}

std::size_t CameraDevice::frame_buffers() const {
    return state_->pool->allocated();
}

void CameraDevice::try_start_camera() {
    spdlog::info("Try to start capture");
    std::shared_ptr<std::atomic<bool>> stop;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->active)
            return;
        if (state_->capturing) {
            spdlog::info("Already capturing");
            return;
        }
        state_->capturing = true;
        stop = std::make_shared<std::atomic<bool>>(false);
        state_->terminate_camera_thread = stop;
        ++state_->running_threads;
    }
    // Said before the capture thread starts: its report that the camera
    // failed (at once, for a camera that is not there) always comes after.
    spdlog::info("Camera device available");
    if (const auto callback = state_->status())
        callback(true);
    // The capture thread opens the source: a slow open (a network camera's
    // pipeline) holds up neither the caller nor anyone taking the lock.
    // Detached: a read that never returns must not hold up the exit.
    runtime_.start_detached("camera", [state = state_, stop] { open_camera(state, stop); });
}

void CameraDevice::open_camera(const std::shared_ptr<State>& state,
                               const std::shared_ptr<std::atomic<bool>>& stop) {
    spdlog::info("Start Capturing from Camera");
    using Clock = std::chrono::steady_clock;
    const auto clock_now = [&state] { return state->clock(); };
    auto last_delivery = clock_now();
    std::unique_ptr<FrameSource> source;
    PreviewScaler scaler;
    AnalysisReducer reducer;
    std::optional<Clock::time_point> last_analysis;
    std::uint64_t delivered = 0;
    try {
        // Whether it opened is found out by the first read.
        source = state->source_factory();
        // Frames not due are grabbed and dropped unread; a due one is
        // retrieved into a pooled frame (in place, over the source's buffer,
        // where the source can), whose buffers are delivered as they are.
        std::shared_ptr<CameraFrame> next = state->pool->acquire();
        while (!*stop) {
            if (!state->enable_flag->get()) {
                spdlog::info("Camera disabled");
                break;
            }
            spdlog::debug("Reading image from video");
            if (source == nullptr || !source->grab()) {
                spdlog::info("Camera stream not available, Releasing camera");
                break;
            }
            if (!state->active)
                continue;
            const auto now = clock_now();
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::nanoseconds>(now - last_delivery).count();
            if (!frame_due(elapsed, state->min_frame_interval))
                continue;
            if (!source->retrieve_in_place(next->picture, next->source_buffer)) {
                spdlog::info("Camera stream not available, Releasing camera");
                break;
            }
            last_delivery = now;
            spdlog::debug("Creating Image");
            next->mirrored = state->flip;
            next->number = ++delivered;
            const cv::Size size =
                preview_size(unpack_box(state->preview_box), next->picture.size());
            // The preview's first halving, where it made one, is the
            // analysis picture's first one too.
            cv::Mat first_half;
            if (size.empty()) {
                next->preview.release();
            } else {
                scaler.make(next->picture, size, state->flip, next->preview, &first_half);
            }
            // The analysis picture, when one is due: made here, from the
            // frame at hand, so that whoever analyses never needs the frame.
            const std::chrono::nanoseconds analysis_interval(state->analysis_interval_ns.load());
            if (analysis_interval.count() > 0 &&
                (!last_analysis || now - *last_analysis >= analysis_interval)) {
                reducer.make(next->picture, next->analysis, first_half);
                last_analysis = now;
            } else {
                next->analysis = cv::Mat();
            }
            {
                std::lock_guard lock(state->mutex);
                state->image = std::move(next);
            }
            next = state->pool->acquire();
            spdlog::debug("Update flag");
            state->image_update_flag->set(true);
            spdlog::debug("Flag updated");
        }
    } catch (const std::exception& e) {
        spdlog::error("Failed: {}", e.what());
    }

    spdlog::info("Releasing camera");
    if (source) {
        source->release();
        source.reset();
    }
    {
        std::lock_guard lock(state->mutex);
        state->capturing = false;
        state->image.reset();
    }
    if (state->active)
        state->image_update_flag->set(false);
    if (const auto callback = state->status())
        callback(false);
    --state->running_threads;
    spdlog::info("Stop Camera Capturing Thread");
}

void CameraDevice::stop() {
    const bool was_active = state_->active.exchange(false);
    {
        std::lock_guard lock(state_->mutex);
        if (state_->terminate_camera_thread)
            *state_->terminate_camera_thread = true;
    }
    if (!was_active)
        return;
    enable_observer_.reset();
    if (monitor_)
        monitor_->stop();
    spdlog::info("Camera Thread alive {}", logging::bool_text(capture_thread_alive()));
}

void CameraDevice::usb_device_event_handler(const std::string& action, unsigned long devnum) {
    print_line(action + " " + std::to_string(devnum));
    if (action == "bind" && devnum != 0 && !is_camera_available()) {
        print_line("Trying to open video capture " + std::to_string(devnum));
        try_start_camera();
    }
}

}  // namespace kestro
