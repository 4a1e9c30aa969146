#pragma once

#include <chrono>
#include <optional>

#include <opencv2/core.hpp>

#include "core/vision/face_analysis.h"

namespace kestro {

// When the kiosk captures by itself: once exactly one good face has stayed
// good for `hold`, and then once per presence. A presence ends, and the next
// good face is captured again, when
//  - no face has been seen for `absence` (someone who turns away for less
//    keeps their presence);
//  - no face has been seen for `empty_absence` and the scene looks empty:
//    like the scene the kiosk sees when nobody is there, learnt slowly from
//    the still pictures without a face between presences (so that someone
//    who stood there for a moment before their face was found is not taken
//    for the empty scene): the person has left, and the next one in a queue
//    may come at once;
//  - one face stays for a second far from where the face seen before was,
//    or at another size: someone else stepped in;
//  - the attempt recorded nothing (refused, unknown face, an error), `retry`
//    has passed since the capture and the verdict shown is another one: the
//    same person may try again after moving.
// A person who stays after their punch, swaying or turning, is never
// captured twice.
class AutoCaptureRule {
  public:
    using Clock = std::chrono::steady_clock;
    struct Timing {
        std::chrono::milliseconds hold{500};
        std::chrono::milliseconds absence{1500};
        // Three analyses at the fast rate: a face that stays does not leave
        // an empty scene behind whatever the detector's lapses.
        std::chrono::milliseconds empty_absence{200};
        std::chrono::milliseconds retry{10000};
    };
    // Mean grey-level difference between a scene picture (FaceAnalysis::scene)
    // and the empty scene under which it counts as empty: the sensor's noise
    // and a flicker stay under it, a person in the picture is far above.
    static constexpr double EMPTY_LEVEL = 6.0;
    // How far each still picture without a face between presences moves the
    // empty scene towards itself; still: within STILL_LEVEL of the one before.
    static constexpr double EMPTY_LEARNING = 0.1;
    static constexpr double STILL_LEVEL = 2.0;
    // A face seen in two analyses in a row is steady when it moved less than
    // STEADY_MOVE (a fraction of the picture) and changed its height by less
    // than STEADY_SIZE times from one to the next; one steady for
    // JUMP_CONFIRM further than JUMP_MOVE or JUMP_SIZE from the face
    // followed before is another person's.
    static constexpr double STEADY_MOVE = 0.1;
    static constexpr double STEADY_SIZE = 1.25;
    static constexpr double JUMP_MOVE = 0.25;
    static constexpr double JUMP_SIZE = 1.5;
    static constexpr std::chrono::milliseconds JUMP_CONFIRM{1000};

    AutoCaptureRule() = default;
    explicit AutoCaptureRule(Timing timing) : timing_(timing) {}

    // One analysis, at `now`; true when a capture is due. Stays true for
    // later analyses until captured() says an attempt started.
    bool update(const FaceAnalysis& analysis, Clock::time_point now);
    void captured(Clock::time_point now);
    // The touchless attempt's end: `recorded` when a punch went through, was
    // kept, or may have been recorded. One that recorded nothing may be
    // retried (see above).
    void attempt_ended(bool recorded);
    bool armed() const { return !captured_at_; }
    // Whether the next analyses decide something: a face is being held
    // before a capture, or a captured face is gone and its absence is being
    // confirmed. The analysis runs faster meanwhile.
    bool deciding() const;

  private:
    bool decide(const FaceAnalysis& analysis, Clock::time_point now);
    void follow_face(const FaceAnalysis& analysis, Clock::time_point now);
    void end_presence();
    void learn_empty(const cv::Mat& scene);
    bool looks_empty(const cv::Mat& scene) const;

    Timing timing_;
    std::optional<Clock::time_point> good_since_;
    std::optional<Clock::time_point> absent_since_;
    std::optional<Clock::time_point> captured_at_;
    bool recorded_ = true;
    bool face_in_view_ = false;
    // The scene without anyone (32-bit float), once one has been seen.
    cv::Mat empty_scene_;
    cv::Mat last_scene_;
    // The one face of the last analysis, if it found one.
    std::optional<cv::Rect2d> previous_face_;
    // The face followed: last seen steady near where it was before.
    std::optional<cv::Rect2d> followed_face_;
    // Since when a steady face has been far from the one followed.
    std::optional<Clock::time_point> elsewhere_since_;
};

}  // namespace kestro
