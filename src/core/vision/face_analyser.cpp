/*
 * Passes pictures from whoever offers them to one analysis thread through a single slot, where a
 * newer picture overwrites an unread one. The mutex guards the slot, the interval and the stop
 * flag; the detector and the callback run outside it, so a slow analysis does not delay an offer.
 */
#include "core/vision/face_analyser.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace kestro {

// Owned jointly by the analyser and its thread, so a running analysis can finish after the
// analyser is destroyed. Its callback may therefore still run then, and what it uses must live
// long enough.
struct FaceAnalyser::State {
    std::unique_ptr<FaceDetector> detector;
    Callback callback;
    std::chrono::nanoseconds interval{};  // guarded by mutex
    std::mutex mutex;
    std::condition_variable wake;
    cv::Mat newest;  // guarded by mutex: the newest analysis picture, a copy
    std::uint64_t newest_number = 0;
    bool stopped = false;
    std::atomic<std::uint64_t> analysed{0};
};

FaceAnalyser::FaceAnalyser(Runtime& runtime, std::unique_ptr<FaceDetector> detector,
                           Callback on_result, double max_rate)
    : state_(std::make_shared<State>()) {
    state_->detector = std::move(detector);
    state_->callback = std::move(on_result);
    // Set before the thread starts, so its first wait already has the right interval.
    set_rate(max_rate);
    runtime.start_detached("face-analysis", [state = state_] { run(state); });
}

FaceAnalyser::~FaceAnalyser() {
    stop();
}

void FaceAnalyser::offer(const Frame& frame) {
    if (!frame || frame->analysis.empty())
        return;
    // Copied out (some 60 KB): the frame and its buffers stay the camera's.
    cv::Mat copy = frame->analysis.clone();
    {
        // Picture and number change under one lock, so the callback gets the number of the frame
        // that was analysed.
        std::lock_guard lock(state_->mutex);
        state_->newest = std::move(copy);
        state_->newest_number = frame->number;
    }
    state_->wake.notify_one();
}

void FaceAnalyser::set_rate(double max_rate) {
    {
        std::lock_guard lock(state_->mutex);
        // `max_rate` must be above zero; 5 a second gives 200,000,000 ns.
        state_->interval = std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 / max_rate));
    }
    state_->wake.notify_all();
}

void FaceAnalyser::stop() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopped = true;
        state_->newest.release();
    }
    state_->wake.notify_all();
}

std::uint64_t FaceAnalyser::analysed() const {
    return state_->analysed;
}

void FaceAnalyser::run(std::shared_ptr<State> state) {
    using Clock = std::chrono::steady_clock;
    // An hour back, so that the first picture need not wait out an interval.
    auto last = Clock::now() - std::chrono::hours(1);
    while (true) {
        cv::Mat picture;
        std::uint64_t number = 0;
        {
            std::unique_lock lock(state->mutex);
            // At most max_rate a second: the frames offered until then
            // replace each other. A new rate counts from the last analysis.
            while (!state->stopped && Clock::now() < last + state->interval)
                state->wake.wait_until(lock, last + state->interval);
            // Taking the picture empties the slot, so this waits for a new one instead of
            // analysing the same one twice.
            state->wake.wait(lock, [&] { return state->stopped || !state->newest.empty(); });
            if (state->stopped)
                break;
            picture = std::move(state->newest);  // leaves it empty
            number = state->newest_number;
        }
        // Counted from the start of an analysis: at 200 ms, one that takes 50 leaves 150 to wait.
        last = Clock::now();
        try {
            const FaceAnalysis analysis = state->detector->analyse(picture);
            ++state->analysed;
            state->callback(analysis, number);
        } catch (const std::exception& e) {
            // A failed picture is dropped and the thread goes on with the next.
            spdlog::error("Face analysis failed: {}", e.what());
        }
    }
}

}  // namespace kestro
