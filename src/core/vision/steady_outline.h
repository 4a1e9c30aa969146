#pragma once

#include <opencv2/core/types.hpp>

#include <optional>

namespace kestro {

// The face outline as the screen draws it. A detector places the box of a
// still face a few pixels differently in each picture; drawn as it comes,
// the outline shakes. The outline stays where it is while every edge of the
// new box lies within `tolerance` of the outline's own size of where it is,
// and moves at once, the whole way, when one does not: a still face gives a
// still outline, a face that moves is followed with the next analysis.
class SteadyOutline {
  public:
    static constexpr double DEFAULT_TOLERANCE = 0.06;

    explicit SteadyOutline(double tolerance = DEFAULT_TOLERANCE) : tolerance_(tolerance) {}

    // The outline to draw for the face found now (none: no outline).
    std::optional<cv::Rect2d> update(const std::optional<cv::Rect2d>& face);

  private:
    double tolerance_;
    std::optional<cv::Rect2d> shown_;
};

}  // namespace kestro
