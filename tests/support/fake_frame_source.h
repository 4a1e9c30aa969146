#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <functional>

#include <opencv2/core.hpp>

#include "core/camera/camera_device.h"
#include "core/camera/frame_source.h"

namespace kestro::test {

// Steers the fake camera from the test while the device owns the source.
struct FakeCamera {
    cv::Mat frame = cv::Mat(48, 64, CV_8UC3, cv::Scalar(10, 20, 30));  // BGR
    int frame_interval_ms = 2;         // pause before each read returns
    int fail_after = -1;               // reads that succeed before the stream ends; -1 never
    std::atomic<bool> block{false};    // reads hang until unblock()
    std::atomic<bool> hanging{false};  // a read hangs there now
    std::atomic<int> reads{0};         // frames grabbed
    std::atomic<int> retrieved{0};     // frames copied out
    std::atomic<int> opened{0};
    std::atomic<int> released{0};
    // A clock of the camera's own, for the device's frame pacing: each read
    // moves it on by clock_step_ms (see clock()).
    int clock_step_ms = 0;
    std::atomic<std::chrono::steady_clock::time_point> now{std::chrono::steady_clock::time_point{}};
    std::mutex mutex;
    std::condition_variable wake;

    void unblock() {
        std::lock_guard lock(mutex);
        block = false;
        wake.notify_all();
    }
    void set_frame(const cv::Mat& bgr) {
        std::lock_guard lock(mutex);
        frame = bgr.clone();
    }
    std::function<std::chrono::steady_clock::time_point()> clock() {
        return [this] { return now.load(); };
    }
};

class FakeFrameSource : public FrameSource {
  public:
    explicit FakeFrameSource(std::shared_ptr<FakeCamera> camera) : camera_(std::move(camera)) {
        ++camera_->opened;
    }
    bool grab() override {
        {
            std::unique_lock lock(camera_->mutex);
            camera_->hanging = camera_->block.load();
            camera_->wake.wait(lock, [&] { return !camera_->block; });
            camera_->hanging = false;
        }
        if (camera_->frame_interval_ms > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(camera_->frame_interval_ms));
        }
        if (camera_->clock_step_ms > 0)
            camera_->now = camera_->now.load() + std::chrono::milliseconds(camera_->clock_step_ms);
        const int n = camera_->reads++;
        return camera_->fail_after < 0 || n < camera_->fail_after;
    }
    bool retrieve(cv::Mat& bgr) override {
        std::lock_guard lock(camera_->mutex);
        camera_->frame.copyTo(bgr);
        ++camera_->retrieved;
        return true;
    }
    void release() override { ++camera_->released; }

  private:
    std::shared_ptr<FakeCamera> camera_;
};

inline FrameSourceFactory fake_factory(std::shared_ptr<FakeCamera> camera) {
    return [camera] { return std::make_unique<FakeFrameSource>(camera); };
}

// A camera device's options for the fake camera, without the USB watch.
inline CameraOptions fake_camera_options(std::shared_ptr<FakeCamera> camera) {
    CameraOptions o;
    o.source_factory = fake_factory(std::move(camera));
    o.watch_usb = false;
    return o;
}

}  // namespace kestro::test
