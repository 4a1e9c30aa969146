/*
 * Decides when to capture from three optional times; an empty one means that period is not
 * running.
 */
#include "core/vision/auto_capture.h"

namespace kestro {

bool AutoCaptureRule::update(FaceVerdict verdict, Clock::time_point now) {
    if (verdict == FaceVerdict::no_face) {
        if (!absent_since_)
            absent_since_ = now;
        if (captured_at_ && now - *absent_since_ >= timing_.absence)
            captured_at_.reset();  // the person left
    } else {
        absent_since_.reset();
    }
    if (verdict != FaceVerdict::good) {
        // Another verdict restarts the hold: with 700 ms, good at 0, blurred at 600 and good from
        // 650 is due at 1350.
        good_since_.reset();
        if (captured_at_ && now - *captured_at_ >= timing_.retry)
            captured_at_.reset();
        return false;
    }
    if (!good_since_)
        good_since_ = now;
    return !captured_at_ && now - *good_since_ >= timing_.hold;
}

void AutoCaptureRule::captured(Clock::time_point now) {
    captured_at_ = now;
    good_since_.reset();
}

}  // namespace kestro
