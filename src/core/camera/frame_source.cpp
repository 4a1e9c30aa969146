#include "core/camera/frame_source.h"

#include <opencv2/videoio.hpp>

#include <cctype>
#include <string_view>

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

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool names_property(std::string_view element, std::string_view property) {
    for (std::size_t at = element.find(property); at != std::string_view::npos;
         at = element.find(property, at + 1)) {
        const bool starts = at > 0 && std::isspace(static_cast<unsigned char>(element[at - 1]));
        const std::size_t end = at + property.size();
        if (starts && end < element.size() && element[end] == '=')
            return true;
    }
    return false;
}

}  // namespace

std::string with_one_buffer_sink(const std::string& source) {
    const auto bang = source.rfind('!');
    if (bang == std::string::npos)
        return source;
    const std::string_view sink = trimmed(std::string_view(source).substr(bang + 1));
    const bool appsink = sink.rfind("appsink", 0) == 0 &&
                         (sink.size() == 7 || std::isspace(static_cast<unsigned char>(sink[7])));
    if (!appsink)
        return source;
    std::string out = std::string(trimmed(source));
    // Properties the installation gave itself are kept.
    if (!names_property(sink, "max-buffers"))
        out += " max-buffers=1";
    if (!names_property(sink, "drop"))
        out += " drop=true";
    return out;
}

OpenCvFrameSource::OpenCvFrameSource(const std::string& source) {
    if (is_index(source)) {
        capture_ = std::make_unique<cv::VideoCapture>(std::stoi(source));
    } else {
        capture_ = std::make_unique<cv::VideoCapture>(with_one_buffer_sink(source));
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
