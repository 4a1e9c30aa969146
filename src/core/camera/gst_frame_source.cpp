// The camera module on GStreamer: a pipeline ending in appsink, the
// installation's own or one made for a V4L2 device, its BGR frames used in
// place and the others converted to 8-bit BGR. It links GStreamer's core, app and video libraries
// and OpenCV's core and imgproc, which the kiosk has loaded already; OpenCV's video I/O would bring
// some 190 libraries (FFmpeg, GDAL through its image codecs...) and tens of MiB of resident memory.
// Links nothing of the kiosk's own.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>
#include <string>
#include <utility>

#include "core/camera/frame_source.h"

namespace {

// What the sink accepts when the pipeline does not say: what the copy below
// turns into BGR.
constexpr const char* SINK_CAPS = "video/x-raw, format=(string){ BGR, BGRx, BGRA, GRAY8 }";
// A pipeline that has not started within this long is given up.
constexpr GstClockTime START_TIMEOUT = 10 * GST_SECOND;
constexpr GstClockTime PULL_SLICE = 200 * GST_MSECOND;

template <typename T>
struct GstUnref {
    void operator()(T* p) const { gst_object_unref(p); }
};
using Element = std::unique_ptr<GstElement, GstUnref<GstElement>>;

GstElement* find_app_sink(GstElement* pipeline) {
    if (GST_IS_APP_SINK(pipeline))
        return GST_ELEMENT(gst_object_ref(pipeline));
    if (!GST_IS_BIN(pipeline))
        return nullptr;
    GstIterator* it = gst_bin_iterate_sinks(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    GstElement* found = nullptr;
    while (found == nullptr && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        if (GST_IS_APP_SINK(element))
            found = GST_ELEMENT(gst_object_ref(element));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}

// A sample mapped for reading, unmapped and given back to the pipeline when
// the last frame that lies over it goes.
struct MappedSample {
    MappedSample() = default;
    MappedSample(const MappedSample&) = delete;
    MappedSample& operator=(const MappedSample&) = delete;
    ~MappedSample() {
        if (sample != nullptr) {
            gst_video_frame_unmap(&frame);
            gst_sample_unref(sample);
        }
    }
    GstVideoFrame frame{};
    GstSample* sample = nullptr;
};

class GstFrameSource : public kestro::FrameSource {
  public:
    GstFrameSource(Element pipeline, Element sink)
        : pipeline_(std::move(pipeline)), sink_(std::move(sink)) {}
    // This class's own release: no subclass is left to call in a destructor.
    ~GstFrameSource() override { GstFrameSource::release(); }
    GstFrameSource(const GstFrameSource&) = delete;
    GstFrameSource& operator=(const GstFrameSource&) = delete;

    // Starts the pipeline; false when it does not reach playing.
    bool start() {
        if (gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            return false;
        GstState state = GST_STATE_NULL;
        return gst_element_get_state(pipeline_.get(), &state, nullptr, START_TIMEOUT) !=
                   GST_STATE_CHANGE_FAILURE &&
               !failed();
    }

    // The next sample; false at the end of the stream or once the pipeline
    // has failed (a camera unplugged).
    bool grab() override {
        drop_sample();
        if (!pipeline_)
            return false;
        auto* sink = GST_APP_SINK(sink_.get());
        while (true) {
            sample_ = gst_app_sink_try_pull_sample(sink, PULL_SLICE);
            if (sample_ != nullptr)
                return true;
            if (gst_app_sink_is_eos(sink) || failed())
                return false;
        }
    }

    // A BGR sample is used where it lies: `bgr` over its mapped buffer, the
    // sample held by `holder` until the last frame that shows it goes. Other
    // formats are converted into `bgr`.
    bool retrieve_in_place(cv::Mat& bgr, std::shared_ptr<const void>& holder) override {
        holder.reset();
        GstVideoInfo info;
        GstBuffer* buffer = nullptr;
        if (!grabbed_video(info, buffer))
            return false;
        if (GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGR)
            return convert(info, buffer, bgr);
        auto mapped = std::make_shared<MappedSample>();
        if (!gst_video_frame_map(&mapped->frame, &info, buffer, GST_MAP_READ))
            return false;
        mapped->sample = std::exchange(sample_, nullptr);
        bgr = cv::Mat(GST_VIDEO_FRAME_HEIGHT(&mapped->frame), GST_VIDEO_FRAME_WIDTH(&mapped->frame),
                      CV_8UC3, GST_VIDEO_FRAME_PLANE_DATA(&mapped->frame, 0),
                      static_cast<std::size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&mapped->frame, 0)));
        holder = std::move(mapped);
        return !bgr.empty();
    }

    bool retrieve(cv::Mat& bgr) override {
        GstVideoInfo info;
        GstBuffer* buffer = nullptr;
        return grabbed_video(info, buffer) && convert(info, buffer, bgr);
    }

    void release() override {
        drop_sample();
        if (pipeline_) {
            gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
            pipeline_.reset();
            sink_.reset();
        }
    }

  private:
    // The grabbed sample's video description and buffer; false without one.
    bool grabbed_video(GstVideoInfo& info, GstBuffer*& buffer) const {
        if (sample_ == nullptr)
            return false;
        GstCaps* caps = gst_sample_get_caps(sample_);
        buffer = gst_sample_get_buffer(sample_);
        return caps != nullptr && buffer != nullptr && gst_video_info_from_caps(&info, caps);
    }

    // The grabbed sample copied or converted into `bgr`; the sample goes.
    bool convert(const GstVideoInfo& info, GstBuffer* buffer, cv::Mat& bgr) {
        GstVideoFrame frame;
        if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
            return false;
        const int width = GST_VIDEO_FRAME_WIDTH(&frame);
        const int height = GST_VIDEO_FRAME_HEIGHT(&frame);
        void* data = GST_VIDEO_FRAME_PLANE_DATA(&frame, 0);
        const auto stride = static_cast<std::size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
        bool ok = true;
        switch (GST_VIDEO_FRAME_FORMAT(&frame)) {
            case GST_VIDEO_FORMAT_BGR:
                cv::Mat(height, width, CV_8UC3, data, stride).copyTo(bgr);
                break;
            case GST_VIDEO_FORMAT_BGRx:
            case GST_VIDEO_FORMAT_BGRA:
                cv::cvtColor(cv::Mat(height, width, CV_8UC4, data, stride), bgr,
                             cv::COLOR_BGRA2BGR);
                break;
            case GST_VIDEO_FORMAT_GRAY8:
                cv::cvtColor(cv::Mat(height, width, CV_8UC1, data, stride), bgr,
                             cv::COLOR_GRAY2BGR);
                break;
            default:
                ok = false;
        }
        gst_video_frame_unmap(&frame);
        drop_sample();  // copied: the pipeline may reuse its buffer now
        return ok && !bgr.empty();
    }

    void drop_sample() {
        if (sample_ != nullptr) {
            gst_sample_unref(sample_);
            sample_ = nullptr;
        }
    }

    bool failed() {
        GstBus* bus = gst_element_get_bus(pipeline_.get());
        GstMessage* error = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
        gst_object_unref(bus);
        if (error == nullptr)
            return false;
        gst_message_unref(error);
        return true;
    }

    Element pipeline_;
    Element sink_;
    GstSample* sample_ = nullptr;
};

}  // namespace

// `description`: a GStreamer pipeline ending in appsink. Null when GStreamer
// cannot parse or start it.
extern "C" __attribute__((visibility("default"))) kestro::FrameSource* kestro_open_frame_source(
    const char* description, int /*index*/) {
    try {
        if (description == nullptr || !gst_init_check(nullptr, nullptr, nullptr))
            return nullptr;
        GError* error = nullptr;
        GstElement* parsed = gst_parse_launch(description, &error);
        Element pipeline(parsed != nullptr ? GST_ELEMENT(gst_object_ref_sink(parsed)) : nullptr);
        if (error != nullptr) {
            g_error_free(error);
            return nullptr;
        }
        if (!pipeline)
            return nullptr;
        Element sink(find_app_sink(pipeline.get()));
        if (!sink)
            return nullptr;
        // The sink keeps no reference of its own to the last frame: the
        // kiosk holds the one it pulled, and nothing more.
        g_object_set(sink.get(), "enable-last-sample", FALSE, nullptr);
        GstCaps* caps = gst_app_sink_get_caps(GST_APP_SINK(sink.get()));
        if (caps == nullptr) {
            GstCaps* accepted = gst_caps_from_string(SINK_CAPS);
            gst_app_sink_set_caps(GST_APP_SINK(sink.get()), accepted);
            gst_caps_unref(accepted);
        } else {
            gst_caps_unref(caps);
        }
        auto source = std::make_unique<GstFrameSource>(std::move(pipeline), std::move(sink));
        if (!source->start())
            return nullptr;
        return source.release();
    } catch (...) {
        return nullptr;
    }
}
