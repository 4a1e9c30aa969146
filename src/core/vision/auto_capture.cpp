#include "core/vision/auto_capture.h"

#include <cmath>

namespace kestro {

namespace {

// Whether `to` lies more than `move` (a fraction of the picture) from
// `from`, or differs in height by more than `size` times.
bool apart(const cv::Rect2d& from, const cv::Rect2d& to, double move, double size) {
    const double dx = (to.x + to.width / 2) - (from.x + from.width / 2);
    const double dy = (to.y + to.height / 2) - (from.y + from.height / 2);
    if (std::abs(dx) > move || std::abs(dy) > move)
        return true;
    if (from.height <= 0 || to.height <= 0)
        return false;
    const double ratio = to.height / from.height;
    return ratio > size || ratio < 1 / size;
}

}  // namespace

bool AutoCaptureRule::update(const FaceAnalysis& analysis, Clock::time_point now) {
    const bool due = decide(analysis, now);
    last_scene_ = analysis.scene;
    return due;
}

bool AutoCaptureRule::decide(const FaceAnalysis& analysis, Clock::time_point now) {
    const FaceVerdict verdict = analysis.verdict;
    face_in_view_ = verdict != FaceVerdict::no_face;
    if (!face_in_view_) {
        if (!absent_since_)
            absent_since_ = now;
        if (captured_at_) {
            const auto gone = now - *absent_since_;
            if (gone >= timing_.absence ||
                (gone >= timing_.empty_absence && looks_empty(analysis.scene)))
                end_presence();  // the person left
        } else {
            learn_empty(analysis.scene);
        }
    } else {
        absent_since_.reset();
    }
    follow_face(analysis, now);
    if (verdict != FaceVerdict::good) {
        good_since_.reset();
        if (captured_at_ && !recorded_ && now - *captured_at_ >= timing_.retry)
            end_presence();
        return false;
    }
    if (!good_since_)
        good_since_ = now;
    return !captured_at_ && now - *good_since_ >= timing_.hold;
}

void AutoCaptureRule::follow_face(const FaceAnalysis& analysis, Clock::time_point now) {
    // A face moves the one followed where it was seen in two analyses in a
    // row, near each other: a stray match (a pattern on clothing, the back
    // of a head) moves nothing. A face steady far from the one followed,
    // for JUMP_CONFIRM, is someone else's.
    if (analysis.faces != 1 || !analysis.face) {
        previous_face_.reset();
        elsewhere_since_.reset();
        return;
    }
    const cv::Rect2d& face = *analysis.face;
    const bool steady = previous_face_ && !apart(*previous_face_, face, STEADY_MOVE, STEADY_SIZE);
    previous_face_ = face;
    if (!steady) {
        elsewhere_since_.reset();
        return;
    }
    if (!captured_at_ || !followed_face_ || !apart(*followed_face_, face, JUMP_MOVE, JUMP_SIZE)) {
        followed_face_ = face;
        elsewhere_since_.reset();
        return;
    }
    if (!elsewhere_since_)
        elsewhere_since_ = now;
    if (now - *elsewhere_since_ >= JUMP_CONFIRM) {
        end_presence();  // someone else stepped in
        followed_face_ = face;
        elsewhere_since_.reset();
    }
}

void AutoCaptureRule::captured(Clock::time_point now) {
    captured_at_ = now;
    recorded_ = true;
    good_since_.reset();
}

void AutoCaptureRule::attempt_ended(bool recorded) {
    recorded_ = recorded;
}

bool AutoCaptureRule::deciding() const {
    return captured_at_ ? absent_since_.has_value() : face_in_view_;
}

void AutoCaptureRule::end_presence() {
    captured_at_.reset();
    recorded_ = true;
    good_since_.reset();
}

void AutoCaptureRule::learn_empty(const cv::Mat& scene) {
    // Only a still scene: someone in view moves, if only a little.
    const bool still = !scene.empty() && last_scene_.size() == scene.size() &&
                       cv::norm(scene, last_scene_, cv::NORM_L1) <
                           STILL_LEVEL * static_cast<double>(scene.total());
    if (!still)
        return;
    if (empty_scene_.size() != scene.size()) {
        scene.convertTo(empty_scene_, CV_32F);  // the first, or another camera
        return;
    }
    cv::Mat as_float;
    scene.convertTo(as_float, CV_32F);
    cv::addWeighted(empty_scene_, 1 - EMPTY_LEARNING, as_float, EMPTY_LEARNING, 0, empty_scene_);
}

bool AutoCaptureRule::looks_empty(const cv::Mat& scene) const {
    if (scene.empty() || empty_scene_.size() != scene.size())
        return false;
    cv::Mat as_float;
    scene.convertTo(as_float, CV_32F);
    return cv::norm(as_float, empty_scene_, cv::NORM_L1) <
           EMPTY_LEVEL * static_cast<double>(scene.total());
}

}  // namespace kestro
