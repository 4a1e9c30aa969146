#pragma once

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace kestro {

// A trained cascade of OpenCV's object detector. It comes from the face
// module (libkestro-face.so beside the camera modules), loaded when a
// detector is first needed: OpenCV's detection library and the twenty-odd
// libraries it brings stay out of the program's start. One thread at a time.
class Cascade {
  public:
    Cascade() = default;
    virtual ~Cascade() = default;
    Cascade(const Cascade&) = delete;
    Cascade& operator=(const Cascade&) = delete;

    // cv::CascadeClassifier::detectMultiScale on `grey`; an empty
    // `largest` sets no upper size.
    virtual void detect(const cv::Mat& grey, std::vector<cv::Rect>& found, double scale_step,
                        int min_neighbours, cv::Size smallest, cv::Size largest) = 0;
};

// The cascade in the file `path`; null when the file cannot be read as one,
// or when the module cannot be loaded (said once in the log).
std::unique_ptr<Cascade> load_cascade(const std::string& path);

}  // namespace kestro
