// The camera module: OpenCV's VideoCapture behind the FrameSource interface,
// built as a module of its own and loaded when a camera is first opened.
// OpenCV's video I/O brings some 190 libraries with it (GStreamer, FFmpeg,
// GDAL through its image codecs...); loaded at start they would hold up the
// first window by a quarter of a second. Links nothing of the kiosk's own.
#include <opencv2/videoio.hpp>

#include <memory>
#include <string>

#include "core/camera/frame_source.h"

namespace {

class OpenCvFrameSource : public kestro::FrameSource {
  public:
    OpenCvFrameSource(const std::string& source, int index)
        : capture_(index >= 0 ? std::make_unique<cv::VideoCapture>(index)
                              : std::make_unique<cv::VideoCapture>(source)) {}

    bool grab() override { return capture_->grab(); }
    bool retrieve(cv::Mat& bgr) override { return capture_->retrieve(bgr) && !bgr.empty(); }
    void release() override { capture_->release(); }

  private:
    std::unique_ptr<cv::VideoCapture> capture_;
};

}  // namespace

// `index` >= 0: that device with OpenCV's default back end; else `source`
// as OpenCV opens it (a device path, a file, a GStreamer pipeline).
extern "C" __attribute__((visibility("default"))) kestro::FrameSource* kestro_open_frame_source(
    const char* source, int index) {
    try {
        return new OpenCvFrameSource(source != nullptr ? source : "", index);
    } catch (...) {
        return nullptr;
    }
}
