#include "core/camera/frame_source.h"

#include <spdlog/spdlog.h>

#include <cctype>
#include <filesystem>
#include <mutex>
#include <string_view>

#include "core/config/app_paths.h"
#include "core/config/preference.h"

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

namespace {

using OpenFrameSource = FrameSource* (*)(const char* source, int index);

// A camera module beside the program: <program's folder>/../lib/kestro-attend,
// as installed (/usr/bin, /usr/lib/kestro-attend) and as built. Loaded once,
// by the first camera thread that needs it, and kept; null (with one error
// line) when it cannot be loaded.
class CameraModule {
  public:
    explicit CameraModule(const char* file) : file_(file) {}

    OpenFrameSource open() {
        std::call_once(once_, [this] {
            open_ = reinterpret_cast<OpenFrameSource>(
                module_function(file_, "kestro_open_frame_source", "the camera module"));
        });
        return open_;
    }

  private:
    const char* file_;
    std::once_flag once_;
    OpenFrameSource open_ = nullptr;
};

// GStreamer directly: pipelines and V4L2 devices.
CameraModule& gstreamer_module() {
    static CameraModule module(KESTRO_CAMERA_GST_MODULE);
    return module;
}

// OpenCV's video I/O: files, and devices GStreamer could not open. Loaded
// only then: it brings some 190 libraries and tens of MiB.
CameraModule& opencv_module() {
    static CameraModule module(KESTRO_CAMERA_MODULE);
    return module;
}

std::unique_ptr<FrameSource> open_with(CameraModule& module, const std::string& source, int index) {
    const OpenFrameSource open = module.open();
    if (open == nullptr)
        return nullptr;
    return std::unique_ptr<FrameSource>(open(source.c_str(), index));
}

// "/dev/videoN"
bool is_video_device(const std::string& path) {
    constexpr std::string_view PREFIX = "/dev/video";
    return path.size() > PREFIX.size() && path.size() <= PREFIX.size() + 3 &&
           path.compare(0, PREFIX.size(), PREFIX) == 0 && is_index(path.substr(PREFIX.size()));
}

}  // namespace

std::string v4l2_pipeline(const std::string& device) {
    // 640x480 as OpenCV's V4L2 back end asks for by default, raw or MJPEG.
    return "v4l2src device=" + device +
           " ! capsfilter caps=\"video/x-raw,width=640,height=480;image/jpeg,width=640,"
           "height=480\" ! decodebin ! videoconvert ! appsink max-buffers=1 drop=true";
}

std::unique_ptr<FrameSource> open_frame_source(const std::string& source) {
    const bool index = is_index(source);
    const std::string device = index ? "/dev/video" + std::to_string(std::stoi(source)) : source;
    if (is_video_device(device)) {
        std::error_code ec;
        if (!std::filesystem::exists(device, ec))
            return nullptr;  // unplugged: nothing opens it
        if (auto opened = open_with(gstreamer_module(), v4l2_pipeline(device), -1))
            return opened;
        spdlog::warn("GStreamer cannot open {}: trying OpenCV's video I/O", device);
        return open_with(opencv_module(), index ? source : device, index ? std::stoi(source) : -1);
    }
    const std::string pipeline = with_one_buffer_sink(source);
    // A pipeline is GStreamer's alone: OpenCV would hand it to GStreamer too,
    // and then try its other back ends on it.
    if (pipeline != source || source.find("appsink") != std::string::npos)
        return open_with(gstreamer_module(), pipeline, -1);
    return open_with(opencv_module(), pipeline, -1);
}

void preload_camera_module(Runtime& runtime) {
    runtime.start_detached("camera-module", [] { gstreamer_module().open(); });
}

FrameSourceFactory default_frame_source_factory() {
    return [] { return open_frame_source(preference::camera_source()); };
}

}  // namespace kestro
