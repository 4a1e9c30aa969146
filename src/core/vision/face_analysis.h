#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "core/camera/frame.h"
#include "core/vision/cascade.h"

namespace kestro {

// What the person in front of the camera is told, worst first.
enum class FaceVerdict {
    no_face,        // "Look at the camera"
    several_faces,  // "One person at a time"
    too_far,        // "Come closer"
    off_centre,     // "Move to the centre"
    too_dark,       // "More light, please"
    blurred,        // "Hold still"
    good,           // "Ready"
};

const char* guidance_text(FaceVerdict verdict);

// A judged picture. `face` is the face the verdict is about, as fractions of
// the picture's width and height (0..1), in the camera's own orientation.
struct FaceAnalysis {
    FaceVerdict verdict = FaceVerdict::no_face;
    std::optional<cv::Rect2d> face;
    int faces = 0;
    // The picture had not changed since the last one judged: its verdict again.
    bool unchanged = false;
    // The picture judged, in grey, reduced to SCENE_WIDTH pixels wide: enough
    // to tell an empty scene from one with someone in it.
    cv::Mat scene;
    static constexpr int SCENE_WIDTH = 32;
};

// The limits of a good face, as fractions of the picture (see face_analysis.cpp).
struct FaceLimits {
    double min_height = 0.25;    // face height / picture height
    double max_offset_x = 0.20;  // |face centre - picture centre| / width
    double max_offset_y = 0.25;  // ... / height
    double min_brightness = 60;  // mean grey level of the face, 0..255
    double min_sharpness = 150;  // variance of the Laplacian of the face at 64x64
};

// Finds frontal faces with OpenCV's cascade classifier on a small greyscale
// copy of the picture (ANALYSIS_WIDTH wide) and judges the result. One
// thread at a time: keeps its working pictures between calls.
class FaceDetector {
  public:
    // Null, with one warning in the log, when the file is missing or unreadable.
    static std::unique_ptr<FaceDetector> load(const std::string& cascade_path,
                                              FaceLimits limits = {});

    // `bgr`: an 8-bit BGR camera picture of any size, or a frame's analysis
    // picture (grey, ANALYSIS_WIDTH wide or less). A picture that differs
    // from the last one judged by less than a grey level on average (after
    // the reduction, which averages sensor noise away) gets the last verdict
    // without a new search, for up to `MAX_REUSED` pictures in a row.
    FaceAnalysis analyse(const cv::Mat& bgr);

    static constexpr double UNCHANGED_LEVEL = 1.0;
    static constexpr int MAX_REUSED = 9;

    // Once exactly one face has been found, the next pictures are searched
    // only around it, at sizes close to its own: a fraction of the cost of a
    // whole search. The whole picture is searched again at least every
    // `FULL_SEARCH_EVERY` searches (a second person stepping in is seen
    // within a second at five analyses a second), and whenever the search
    // around the face does not find exactly one.
    static constexpr int FULL_SEARCH_EVERY = 5;

    // How the last search was done (for tests and the bench).
    bool last_search_was_near() const { return near_search_; }

  private:
    FaceDetector() = default;
    FaceAnalysis judge();  // on grey_
    std::vector<cv::Rect> search_all();
    std::vector<cv::Rect> search_near(const cv::Rect& face);

    std::unique_ptr<Cascade> cascade_;
    FaceLimits limits_;
    AnalysisReducer reducer_;
    cv::Mat grey_;
    cv::Mat stretched_;
    cv::Mat last_grey_;
    FaceAnalysis last_;
    int reused_ = 0;
    std::optional<cv::Rect> track_;  // the one face of the last search, in grey_
    int near_searches_ = 0;          // since the last whole search
    bool near_search_ = false;
};

}  // namespace kestro
