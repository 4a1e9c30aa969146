/*
 * Remembers the box last drawn and replaces it only when the new one has shifted too far, or when
 * either box is missing.
 */
#include "core/vision/steady_outline.h"

#include <cmath>

namespace kestro {

std::optional<cv::Rect2d> SteadyOutline::update(const std::optional<cv::Rect2d>& face) {
    if (!face || !shown_) {
        shown_ = face;
        return shown_;
    }
    const cv::Rect2d& now = *face;
    const cv::Rect2d& was = *shown_;
    // With a tolerance of 0.06 and a shown width of 200, each side edge may shift by 12.
    const double x_slack = tolerance_ * was.width;
    const double y_slack = tolerance_ * was.height;
    const bool moved = std::abs(now.x - was.x) > x_slack ||
                       std::abs(now.x + now.width - (was.x + was.width)) > x_slack ||
                       std::abs(now.y - was.y) > y_slack ||
                       std::abs(now.y + now.height - (was.y + was.height)) > y_slack;
    if (moved)
        shown_ = now;
    return shown_;
}

}  // namespace kestro
