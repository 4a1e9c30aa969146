#include "core/camera/frame_source.h"

#include <opencv2/videoio.hpp>

#include <cctype>

#include "core/state/preference.h"

namespace kestro {

namespace {

bool is_index(const std::string& text) {
    if (text.empty() || text.size() > 3)
        return false;
    for (const unsigned char c : text) {
        if (!std::isdigit(c))
            return false;
    }
    return true;
}

}  // namespace

OpenCvFrameSource::OpenCvFrameSource(const std::string& source) {
    if (is_index(source)) {
        capture_ = std::make_unique<cv::VideoCapture>(std::stoi(source));
    } else {
        capture_ = std::make_unique<cv::VideoCapture>(source);
    }
}

OpenCvFrameSource::~OpenCvFrameSource() = default;

bool OpenCvFrameSource::grab() {
    return capture_->grab();
}

bool OpenCvFrameSource::retrieve(cv::Mat& bgr) {
    return capture_->retrieve(bgr) && !bgr.empty();
}

void OpenCvFrameSource::release() {
    capture_->release();
}

bool OpenCvFrameSource::opened() const {
    return capture_->isOpened();
}

FrameSourceFactory default_frame_source_factory() {
    return [] { return std::make_unique<OpenCvFrameSource>(preference::camera_source()); };
}

}  // namespace kestro
