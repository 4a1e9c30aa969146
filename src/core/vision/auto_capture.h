#pragma once

#include <chrono>
#include <optional>

#include "core/vision/face_analysis.h"

namespace kestro {

// When the kiosk captures by itself: once exactly one good face has stayed
// good for `hold`, and then once per presence: not again until no face has
// been seen for `absence`, or `retry` has passed since the capture and the
// verdict shown is another one.
class AutoCaptureRule {
  public:
    using Clock = std::chrono::steady_clock;
    struct Timing {
        std::chrono::milliseconds hold{700};
        // Long enough for the detector's lapses on a face that stays (a
        // frame or two), short enough for the next person in a queue.
        std::chrono::milliseconds absence{1000};
        std::chrono::milliseconds retry{10000};
    };

    AutoCaptureRule() = default;
    explicit AutoCaptureRule(Timing timing) : timing_(timing) {}

    // One verdict, at `now`; true when a capture is due. Stays true for
    // later verdicts until captured() says an attempt started.
    bool update(FaceVerdict verdict, Clock::time_point now);
    void captured(Clock::time_point now);
    bool armed() const { return !captured_at_; }

  private:
    Timing timing_;
    std::optional<Clock::time_point> good_since_;
    std::optional<Clock::time_point> absent_since_;
    std::optional<Clock::time_point> captured_at_;
};

}  // namespace kestro
