#pragma once

#include <functional>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "core/threading/runtime.h"

namespace kestro {

// Where camera frames come from: GStreamer (or OpenCV's capture) on the real
// kiosk, a fake in tests. grab() blocks until the next frame is there (false
// ends the stream); retrieve() gives the grabbed frame as 8-bit BGR. A frame
// that is not wanted is grabbed and never retrieved: no copy, no decoding. A
// source is used by one thread at a time.
class FrameSource {
  public:
    virtual ~FrameSource() = default;
    virtual bool grab() = 0;
    virtual bool retrieve(cv::Mat& bgr) = 0;
    // The grabbed frame as 8-bit BGR, in place where the source can: `bgr`
    // then lies over the source's own buffer, which `holder` keeps (and
    // hands back to the source's pool when the last copy of it goes; any
    // thread may let it go). Read only. Sources that cannot copy into `bgr`
    // and leave `holder` empty.
    virtual bool retrieve_in_place(cv::Mat& bgr, std::shared_ptr<const void>& holder) {
        holder.reset();
        return retrieve(bgr);
    }
    virtual void release() = 0;
};

using FrameSourceFactory = std::function<std::unique_ptr<FrameSource>()>;

// The camera `source`: a device index ("0") or path ("/dev/video0"), opened
// with GStreamer (v4l2src, as v4l2_pipeline says), else with OpenCV's
// VideoCapture; a GStreamer pipeline ending in appsink (given one buffer as
// below), with GStreamer; anything else (a video file...) with OpenCV. Each
// lives in a camera module, loaded by its first use. Null when nothing opens
// it (a device that is not there is not tried).
std::unique_ptr<FrameSource> open_frame_source(const std::string& source);

// The pipeline that opens a V4L2 device.
std::string v4l2_pipeline(const std::string& device);

// Loads the camera module now, on a thread of its own, so that the first
// camera to open does not wait for it. Returns at once.
void preload_camera_module(Runtime& runtime);

// A GStreamer pipeline ending in appsink, made to keep one sample and drop
// late ones (max-buffers=1 drop=true), unless it sets those itself: a slow
// reader then holds one full frame, not a queue of them. Anything else comes
// back as it is.
std::string with_one_buffer_sink(const std::string& source);

// The installation's camera (KESTRO_CAMERA, default index 0).
FrameSourceFactory default_frame_source_factory();

}  // namespace kestro
