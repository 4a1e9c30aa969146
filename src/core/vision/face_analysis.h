#pragma once

#include <memory>
#include <optional>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

namespace kestro {

// What the person in front of the camera is told, worst first.
enum class FaceVerdict {
    NoFace,        // "Look at the camera"
    SeveralFaces,  // "One person at a time"
    TooFar,        // "Come closer"
    OffCentre,     // "Move to the centre"
    TooDark,       // "More light, please"
    Blurred,       // "Hold still"
    Good,          // "Ready"
};

const char* guidance_text(FaceVerdict verdict);

// A judged picture. `face` is the face the verdict is about, as fractions of
// the picture's width and height (0..1), in the camera's own orientation.
struct FaceAnalysis {
    FaceVerdict verdict = FaceVerdict::NoFace;
    std::optional<cv::Rect2d> face;
    int faces = 0;
    // The picture had not changed since the last one judged: its verdict again.
    bool unchanged = false;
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
// copy of the picture (about 320 pixels wide) and judges the result. One
// thread at a time: keeps its working pictures between calls.
class FaceDetector {
  public:
    static constexpr int ANALYSIS_WIDTH = 320;

    // Null, with one warning in the log, when the file is missing or unreadable.
    static std::unique_ptr<FaceDetector> load(const std::string& cascade_path,
                                              FaceLimits limits = {});

    // `bgr`: an 8-bit BGR camera picture of any size. A picture that differs
    // from the last one judged by less than a grey level on average (after
    // the reduction, which averages sensor noise away) gets the last verdict
    // without a new search, for up to `MAX_REUSED` pictures in a row.
    FaceAnalysis analyse(const cv::Mat& bgr);

    static constexpr double UNCHANGED_LEVEL = 1.0;
    static constexpr int MAX_REUSED = 9;

  private:
    FaceDetector() = default;
    FaceAnalysis judge();  // on grey_

    cv::CascadeClassifier cascade_;
    FaceLimits limits_;
    cv::Mat halved_[2];
    cv::Mat small_;
    cv::Mat grey_;
    cv::Mat stretched_;
    cv::Mat last_grey_;
    FaceAnalysis last_;
    int reused_ = 0;
};

}  // namespace kestro
