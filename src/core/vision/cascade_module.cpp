// The face module: OpenCV's cascade classifier behind the Cascade interface,
// loaded by load_cascade() when face guidance or touchless capture starts.
#include <opencv2/objdetect.hpp>

#include "core/vision/cascade.h"

namespace {

class OpenCvCascade : public kestro::Cascade {
  public:
    bool load(const char* path) {
        try {
            return classifier_.load(path) && !classifier_.empty();
        } catch (const cv::Exception&) {
            return false;
        }
    }

    void detect(const cv::Mat& grey, std::vector<cv::Rect>& found, double scale_step,
                int min_neighbours, cv::Size smallest, cv::Size largest) override {
        classifier_.detectMultiScale(grey, found, scale_step, min_neighbours, 0, smallest, largest);
    }

  private:
    cv::CascadeClassifier classifier_;
};

}  // namespace

// Null when the file cannot be read as a cascade.
extern "C" __attribute__((visibility("default"))) kestro::Cascade* kestro_load_cascade(
    const char* path) {
    try {
        auto cascade = std::make_unique<OpenCvCascade>();
        if (path == nullptr || !cascade->load(path))
            return nullptr;
        return cascade.release();
    } catch (...) {
        return nullptr;
    }
}
