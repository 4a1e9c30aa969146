#include "core/vision/face_analyser.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "core/threading/exit_threads.h"

namespace kestro {

struct FaceAnalyser::State {
    std::unique_ptr<FaceDetector> detector;
    Callback callback;
    std::chrono::nanoseconds interval{};
    std::mutex mutex;
    std::condition_variable wake;
    Frame newest;  // guarded by mutex
    bool stopped = false;
    std::atomic<std::uint64_t> analysed{0};
};

FaceAnalyser::FaceAnalyser(std::unique_ptr<FaceDetector> detector, Callback on_result,
                           double max_rate)
    : state_(std::make_shared<State>()) {
    state_->detector = std::move(detector);
    state_->callback = std::move(on_result);
    state_->interval = std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 / max_rate));
    start_detached("face-analysis", [state = state_] { run(state); });
}

FaceAnalyser::~FaceAnalyser() {
    stop();
}

void FaceAnalyser::offer(const Frame& frame) {
    if (!frame)
        return;
    {
        std::lock_guard lock(state_->mutex);
        state_->newest = frame;
    }
    state_->wake.notify_one();
}

void FaceAnalyser::stop() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopped = true;
        state_->newest.reset();
    }
    state_->wake.notify_all();
}

std::uint64_t FaceAnalyser::analysed() const {
    return state_->analysed;
}

void FaceAnalyser::run(std::shared_ptr<State> state) {
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now();
    while (true) {
        Frame frame;
        {
            std::unique_lock lock(state->mutex);
            // At most max_rate a second: the frames offered until then
            // replace each other.
            state->wake.wait_until(lock, next, [&] { return state->stopped; });
            state->wake.wait(lock, [&] { return state->stopped || state->newest != nullptr; });
            if (state->stopped)
                break;
            frame = std::move(state->newest);
        }
        next = Clock::now() + state->interval;
        try {
            const FaceAnalysis analysis = state->detector->analyse(frame->picture);
            const std::uint64_t number = frame->number;
            frame.reset();  // its buffers go back to the camera now
            ++state->analysed;
            state->callback(analysis, number);
        } catch (const std::exception& e) {
            spdlog::error("Face analysis failed: {}", e.what());
        }
    }
}

}  // namespace kestro
