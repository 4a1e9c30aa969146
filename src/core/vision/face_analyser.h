#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/camera/frame.h"
#include "core/threading/runtime.h"
#include "core/vision/face_analysis.h"

namespace kestro {

// Runs a FaceDetector on its own thread over the newest frame offered, at
// most `max_rate` times a second; frames offered in between replace each
// other unseen. Never holds up whoever offers, and never keeps a frame: only
// a copy of its small analysis picture. The callback runs on the analyser's
// thread.
class FaceAnalyser {
  public:
    using Callback = std::function<void(const FaceAnalysis& analysis, std::uint64_t frame_number)>;

    // Its thread is one of `runtime`'s detached threads.
    FaceAnalyser(Runtime& runtime, std::unique_ptr<FaceDetector> detector, Callback on_result,
                 double max_rate = 5);
    ~FaceAnalyser();
    FaceAnalyser(const FaceAnalyser&) = delete;
    FaceAnalyser& operator=(const FaceAnalyser&) = delete;

    // Any thread. A null frame (the camera went away) and a frame without an
    // analysis picture are ignored.
    void offer(const Frame& frame);
    // Any thread: at most `max_rate` analyses a second from the next one on.
    void set_rate(double max_rate);
    // Ends the thread after its current analysis; waits for nothing.
    void stop();
    std::uint64_t analysed() const;

  private:
    struct State;
    static void run(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
};

}  // namespace kestro
