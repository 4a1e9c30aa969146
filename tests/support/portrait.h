#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <stdexcept>
#include <string>

namespace kestro::test {

// Public-domain photographs shipped by Debian's python3-skimage.
inline const std::string SKIMAGE_DATA = "/usr/lib/python3/dist-packages/skimage/data/";

inline cv::Mat read_photo(const std::string& name) {
    cv::Mat photo = cv::imread(SKIMAGE_DATA + name, cv::IMREAD_COLOR);
    if (photo.empty())
        throw std::runtime_error("missing test photograph " + SKIMAGE_DATA + name +
                                 " (package python3-skimage)");
    return photo;
}

// The astronaut portrait as a 16:9 camera frame (1280x720 unless asked
// otherwise): a person close to the camera, face upright, a little left of
// the centre.
inline cv::Mat portrait_frame(cv::Size size = {1280, 720}) {
    const cv::Mat astronaut = read_photo("astronaut.png");
    cv::Mat frame;
    cv::resize(astronaut(cv::Rect(0, 0, 512, 288)), frame, size, 0, 0, cv::INTER_CUBIC);
    return frame;
}

// A frame of the same size with no face: a cup of coffee.
inline cv::Mat faceless_frame(cv::Size size = {1280, 720}) {
    cv::Mat frame;
    cv::resize(read_photo("coffee.png"), frame, size, 0, 0, cv::INTER_AREA);
    return frame;
}

}  // namespace kestro::test
