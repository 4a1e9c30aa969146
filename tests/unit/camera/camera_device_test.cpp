#include "core/camera/camera_device.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <algorithm>

#include <future>
#include <set>

#include "core/threading/runtime.h"
#include "eventually.h"
#include "fake_frame_source.h"
#include "log_capture.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::FakeCamera;
using test::LogCapture;

class CameraTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ui = std::make_shared<ThreadDispatcher>();
        runtime = std::make_unique<Runtime>(ui);
        enable = std::make_shared<ObservableBool>(true, ui);
    }
    void TearDown() override {
        camera->unblock();
        device.reset();
        ui->stop();
        // Detached capture threads end after their current read; wait, so none
        // outlives the test program's statics.
        EXPECT_TRUE(runtime->wait_for_detached_threads(3000ms));
        runtime.reset();
    }
    // On the fake camera; `on_frame` gets every delivery.
    void make_device_with(CameraDevice::FrameCallback on_frame, double rate, bool flip = true) {
        CameraOptions options;
        options.source_factory = test::fake_factory(camera);
        options.watch_usb = false;
        device = std::make_unique<CameraDevice>(*runtime, enable, std::move(on_frame), rate, flip,
                                                options);
    }
    // Keeping every frame delivered, in `frames`.
    void make_device(bool flip = true, double rate = 20) {
        make_device_with(
            [this](const Frame& frame) {
                std::lock_guard lock(mutex);
                frames.push_back(frame);
            },
            rate, flip);
    }
    // Runs on the UI thread, like the owner's calls.
    template <typename Fn>
    void on_ui(Fn fn) {
        ASSERT_TRUE(ui->invoke_and_wait(fn));
    }
    std::vector<Frame> received() {
        std::lock_guard lock(mutex);
        return frames;
    }
    std::vector<bool> statuses() {
        std::lock_guard lock(mutex);
        return status;
    }
    void record_status() {
        device->set_camera_status_callback([this](bool available) {
            std::lock_guard lock(mutex);
            status.push_back(available);
        });
    }

    std::shared_ptr<ThreadDispatcher> ui;
    std::unique_ptr<Runtime> runtime;
    std::shared_ptr<ObservableBool> enable;
    std::shared_ptr<FakeCamera> camera = std::make_shared<FakeCamera>();
    std::unique_ptr<CameraDevice> device;
    std::mutex mutex;
    std::vector<Frame> frames;
    std::vector<bool> status;
};

// A pipeline's sink keeps one frame and drops late ones; what the
// installation wrote itself stays.
TEST(FrameSource, PipelinesEndInAOneBufferSink) {
    const struct {
        const char* given;
        const char* used;
    } cases[] = {
        {"0", "0"},
        {"/dev/video2", "/dev/video2"},
        {"videotestsrc ! appsink", "videotestsrc ! appsink max-buffers=1 drop=true"},
        {"v4l2src ! videoconvert ! appsink sync=false ",
         "v4l2src ! videoconvert ! appsink sync=false max-buffers=1 drop=true"},
        {"videotestsrc ! appsink max-buffers=2", "videotestsrc ! appsink max-buffers=2 drop=true"},
        {"videotestsrc ! appsink drop=false max-buffers=3",
         "videotestsrc ! appsink drop=false max-buffers=3"},
        {"videotestsrc ! appsinkx", "videotestsrc ! appsinkx"},
        {"videotestsrc ! fakesink", "videotestsrc ! fakesink"},
        {"rtsp://camera/stream!1", "rtsp://camera/stream!1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(with_one_buffer_sink(c.given), c.used) << c.given;
}

// The real camera modules on real GStreamer pipelines: pictures come out as
// BGR whatever the pipeline's format, the end of the stream ends grabbing,
// and what nothing can open gives no source.
// Every picture that comes out is BGR of the pipeline's size and colour, and
// the end of the stream ends grabbing, however fast the reader is: with the
// test's own sink, which holds every buffer for the reader, all three come
// out; with the sink the kiosk completes (one buffer, late ones dropped) at
// least one does.
TEST(FrameSource, GStreamerPipelinesGiveBgrPictures) {
    struct Case {
        const char* format;
        cv::Vec3b pixel;  // of the solid colour 0x3366cc (red, green, blue); luma 100
    };
    for (const auto& c : {Case{"BGR", {0xcc, 0x66, 0x33}}, Case{"BGRx", {0xcc, 0x66, 0x33}},
                          Case{"GRAY8", {100, 100, 100}}}) {
        for (const char* sink : {"appsink max-buffers=1 drop=false", "appsink"}) {
            SCOPED_TRACE(std::string(c.format) + " into " + sink);
            const bool every_buffer = std::string(sink) != "appsink";
            const auto source = open_frame_source(
                std::string("videotestsrc pattern=solid-color foreground-color=0xff3366cc "
                            "num-buffers=3 ! video/x-raw,format=") +
                c.format + ",width=64,height=48 ! " + sink);
            ASSERT_TRUE(source);
            int pictures = 0;
            cv::Mat bgr;
            while (pictures < 10 && source->grab()) {
                ASSERT_TRUE(source->retrieve(bgr));
                EXPECT_EQ(bgr.type(), CV_8UC3);
                EXPECT_EQ(bgr.size(), cv::Size(64, 48));
                EXPECT_EQ(bgr.at<cv::Vec3b>(0, 0), c.pixel);
                EXPECT_EQ(bgr.at<cv::Vec3b>(47, 63), c.pixel);
                ++pictures;
            }
            if (every_buffer) {
                EXPECT_EQ(pictures, 3);
            } else {
                EXPECT_GE(pictures, 1);
                EXPECT_LE(pictures, 3);
            }
            EXPECT_FALSE(source->grab());  // the end stays the end
            source->release();
        }
    }
    // Stride: a width whose rows are padded to four bytes.
    const auto odd = open_frame_source(
        "videotestsrc pattern=solid-color foreground-color=0xff3366cc num-buffers=1 ! "
        "video/x-raw,format=BGR,width=37,height=5 ! appsink max-buffers=1 drop=false");
    ASSERT_TRUE(odd);
    cv::Mat bgr;
    ASSERT_TRUE(odd->grab() && odd->retrieve(bgr));
    ASSERT_EQ(bgr.size(), cv::Size(37, 5));
    for (int y = 0; y < bgr.rows; ++y) {
        for (int x = 0; x < bgr.cols; ++x)
            ASSERT_EQ(bgr.at<cv::Vec3b>(y, x), cv::Vec3b(0xcc, 0x66, 0x33)) << x << "," << y;
    }

    EXPECT_FALSE(open_frame_source("videotestsrc ! nosuchelement ! appsink"));
    EXPECT_FALSE(open_frame_source("/dev/video99"));  // not there: nothing is tried
    EXPECT_EQ(v4l2_pipeline("/dev/video2").rfind("v4l2src device=/dev/video2 ! ", 0), 0u);
}

// A BGR sample is used where it lies, not copied: the picture stays as it
// was while its holder is kept (later samples go elsewhere), and the buffer
// goes back to the pipeline's pool, to be used again, once it is let go.
TEST(FrameSource, BgrSamplesAreUsedInPlaceAndGoBackWhenLetGo) {
    const auto run = [](bool keep_all) {
        const auto source = open_frame_source(
            "videotestsrc pattern=ball num-buffers=12 ! video/x-raw,format=BGR,width=64,height=48 "
            "! appsink max-buffers=1 drop=false");
        EXPECT_TRUE(source);
        std::vector<std::pair<cv::Mat, std::shared_ptr<const void>>> kept;
        std::vector<cv::Mat> copies;
        std::set<const void*> buffers;
        while (source && source->grab()) {
            cv::Mat bgr;
            std::shared_ptr<const void> holder;
            EXPECT_TRUE(source->retrieve_in_place(bgr, holder));
            EXPECT_TRUE(holder);
            EXPECT_EQ(bgr.type(), CV_8UC3);
            EXPECT_EQ(bgr.size(), cv::Size(64, 48));
            buffers.insert(bgr.data);
            if (keep_all) {
                copies.push_back(bgr.clone());
                kept.emplace_back(bgr, std::move(holder));
            }
        }
        // Each kept picture is still the one it was.
        for (std::size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(cv::norm(kept[i].first, copies[i], cv::NORM_INF), 0) << i;
        if (source)
            source->release();
        return buffers.size();
    };
    EXPECT_EQ(run(/*keep_all=*/true), 12u);  // one buffer each, none reused under a holder
    EXPECT_LE(run(/*keep_all=*/false), 3u);  // let go at once: the pool's few, again and again

    // Other formats are converted: nothing to hold.
    const auto grey = open_frame_source(
        "videotestsrc num-buffers=1 ! video/x-raw,format=GRAY8,width=64,height=48 ! appsink");
    ASSERT_TRUE(grey);
    cv::Mat bgr;
    std::shared_ptr<const void> holder;
    ASSERT_TRUE(grey->grab() && grey->retrieve_in_place(bgr, holder));
    EXPECT_FALSE(holder);
    EXPECT_EQ(bgr.type(), CV_8UC3);
}

// At 20 frames a second a frame goes through from 50 ms after the last one.
TEST_F(CameraTest, FramePacingFiftyMillisecondBoundary) {
    make_device(true, 20);
    const double interval = device->min_frame_interval_ns();
    EXPECT_FALSE(frame_due(49'000'000, interval));
    EXPECT_FALSE(frame_due(49'999'999, interval));
    EXPECT_TRUE(frame_due(50'000'000, interval));
    EXPECT_TRUE(frame_due(51'000'000, interval));
}

TEST_F(CameraTest, DeliversAtMostTheFrameRateGrabsEveryFrameRetrievesOnlyThose) {
    LogCapture log;
    // 52 frames 10 ms apart on the camera's own clock, as fast as they can
    // be read: 520 ms at 20 a second delivers the frames at 50, 100 ... 500 ms.
    camera->frame_interval_ms = 0;
    camera->clock_step_ms = 10;
    camera->fail_after = 52;
    CameraOptions options;
    options.source_factory = test::fake_factory(camera);
    options.watch_usb = false;
    options.clocks.steady = camera->clock();
    device = std::make_unique<CameraDevice>(
        *runtime, enable,
        [this](const Frame& frame) {
            std::lock_guard lock(mutex);
            frames.push_back(frame);
        },
        20, true, options);
    EXPECT_TRUE(log.contains("info Frame interval 50000000.0 ns"));
    ASSERT_TRUE(eventually([&] { return camera->released.load() == 1; }));
    EXPECT_EQ(camera->reads.load(), 53);  // the last one ends the stream
    // Only delivered frames are copied out of the camera; each delivered one
    // is numbered, whether or not a newer one overtook it on the way.
    EXPECT_EQ(camera->retrieved.load(), 10);
    ASSERT_TRUE(eventually([&] {
        const auto got = received();
        return std::any_of(got.begin(), got.end(),
                           [](const Frame& f) { return f && f->number == 10; });
    }));
}

TEST_F(CameraTest, FramesCarryTheFullPictureAndAPreviewForTheBox) {
    cv::Mat bgr(48, 64, CV_8UC3, cv::Scalar(255, 0, 0));       // blue
    bgr(cv::Rect(0, 0, 32, 48)).setTo(cv::Scalar(0, 0, 255));  // red on the left half
    camera->set_frame(bgr);
    for (const bool flip : {true, false}) {
        frames.clear();
        make_device(flip);
        // No box yet: the picture alone.
        ASSERT_TRUE(eventually([&] { return !received().empty() && received().back(); }));
        EXPECT_TRUE(received().back()->preview.empty());

        device->set_preview_box(40, 100);
        ASSERT_TRUE(eventually([&] { return !received().back()->preview.empty(); }));
        const Frame frame = received().back();
        EXPECT_EQ(frame->mirrored, flip);
        EXPECT_GT(frame->number, 1u);
        // The camera's picture untouched, whatever the screen shows.
        EXPECT_EQ(cv::norm(frame->picture, bgr, cv::NORM_INF), 0);
        // The preview fills the box's width, keeps the 4:3 shape, mirrored when asked.
        ASSERT_EQ(frame->preview.size(), cv::Size(40, 30));
        ASSERT_EQ(frame->preview.type(), CV_8UC4);
        const cv::Vec4b red(0, 0, 255, 255), blue(255, 0, 0, 255);
        EXPECT_EQ(frame->preview.at<cv::Vec4b>(15, 2), flip ? blue : red) << flip;
        EXPECT_EQ(frame->preview.at<cv::Vec4b>(15, 37), flip ? red : blue) << flip;
        device.reset();
    }
}

TEST_F(CameraTest, BuffersAreReusedNotMadePerFrame) {
    camera->frame = cv::Mat(720, 1280, CV_8UC3, cv::Scalar(1, 2, 3));
    // The owner keeps only the newest frame, as the screen does.
    Frame newest;
    std::set<const void*> pictures;
    std::set<const void*> previews;
    make_device_with(
        [&](const Frame& frame) {
            std::lock_guard lock(mutex);
            newest = frame;
            if (frame) {
                pictures.insert(frame->picture.data);
                previews.insert(frame->preview.data);
            }
        },
        /*rate=*/200);
    device->set_preview_box(700, 500);
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return newest && newest->number >= 40;
    }));
    // The frame being read, the newest delivered (which the owner holds
    // too) and at most one spare.
    EXPECT_LE(device->frame_buffers(), 3u);
    std::lock_guard lock(mutex);
    EXPECT_LE(pictures.size(), 3u);
    EXPECT_LE(previews.size(), 5u);  // the first frames may come before the box
    newest.reset();
}

TEST_F(CameraTest, AnalysisPicturesAreSmallGreyAndRationed) {
    camera->frame = cv::Mat(1080, 1920, CV_8UC3, cv::Scalar(10, 200, 30));
    std::vector<std::pair<std::uint64_t, cv::Mat>> analysed;
    std::uint64_t last_number = 0;
    make_device_with(
        [&](const Frame& frame) {
            std::lock_guard lock(mutex);
            if (!frame)
                return;
            last_number = frame->number;
            if (!frame->analysis.empty())
                analysed.emplace_back(frame->number, frame->analysis.clone());
        },
        /*rate=*/100);
    // None until asked for.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return last_number >= 10;
    }));
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(analysed.empty());
    }
    device->set_analysis_rate(10);
    std::uint64_t asked_at = 0;
    {
        std::lock_guard lock(mutex);
        asked_at = last_number;
    }
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return last_number >= asked_at + 60;
    }));
    device->set_analysis_rate(0);
    std::lock_guard lock(mutex);
    // 60 frames at up to 100 a second: 0.6 s or more, so 6 or so pictures,
    // never one a frame.
    EXPECT_GE(analysed.size(), 3u);
    EXPECT_LT(analysed.size() * 4, last_number - asked_at);
    for (const auto& [number, grey] : analysed) {
        EXPECT_EQ(grey.type(), CV_8UC1) << number;
        EXPECT_EQ(grey.size(), cv::Size(ANALYSIS_WIDTH, 180)) << number;
        // The camera's green, in grey: 0.114 B + 0.587 G + 0.299 R.
        EXPECT_NEAR(cv::mean(grey)[0], 127.6, 1.5) << number;
    }
}

TEST_F(CameraTest, StartWithoutCameraReportsTrueThenFalse) {
    camera->fail_after = 0;
    enable->set(false);
    make_device();
    ASSERT_TRUE(eventually([&] { return !device->capture_thread_alive(); }));
    record_status();
    LogCapture log;
    on_ui([&] { enable->set(true); });
    ASSERT_TRUE(eventually([&] { return statuses().size() == 2; }));
    EXPECT_EQ(statuses(), (std::vector<bool>{true, false}));
    EXPECT_FALSE(device->is_camera_available());
    const auto lines = log.lines();
    const auto at = [&](const std::string& l) {
        return std::find(lines.begin(), lines.end(), l) - lines.begin();
    };
    EXPECT_LT(at("info Camera device available"),
              at("info Camera stream not available, Releasing camera"));
    EXPECT_LT(at("info Camera stream not available, Releasing camera"),
              static_cast<long>(lines.size()));
}

TEST_F(CameraTest, DisableEndsCaptureAndEnableStartsANewOne) {
    make_device();
    record_status();
    ASSERT_TRUE(eventually([&] { return !received().empty(); }));
    LogCapture log;
    on_ui([&] { enable->set(false); });
    ASSERT_TRUE(eventually([&] { return statuses() == std::vector<bool>{false}; }));
    EXPECT_TRUE(log.contains("info Camera disabled"));
    EXPECT_FALSE(received().back());  // the absent frame
    EXPECT_EQ(camera->released.load(), 1);
    on_ui([&] { enable->set(true); });
    ASSERT_TRUE(eventually([&] { return received().back() != nullptr; }));
    EXPECT_EQ(statuses(), (std::vector<bool>{false, true}));
    EXPECT_EQ(camera->opened.load(), 2);
    log.clear();
    on_ui([&] { enable->set(true); });
    EXPECT_TRUE(log.contains("info Try to start capture"));
    EXPECT_TRUE(log.contains("info Already capturing"));
    EXPECT_EQ(camera->opened.load(), 2);
}

TEST_F(CameraTest, DisabledAtConstructionStillOpensThenEnds) {
    enable->set(false);
    LogCapture log;
    make_device();
    ASSERT_TRUE(eventually([&] { return !device->capture_thread_alive(); }));
    EXPECT_EQ(camera->opened.load(), 1);
    EXPECT_EQ(camera->reads.load(), 0);
    EXPECT_TRUE(log.contains("info Camera disabled"));
}

TEST_F(CameraTest, HotPlugRules) {
    camera->fail_after = 0;
    make_device();
    ASSERT_TRUE(eventually(
        [&] { return !device->is_camera_available() && !device->capture_thread_alive(); }));
    camera->fail_after = -1;
    struct Case {
        const char* action;
        unsigned long devnum;
        const char* printed;
        int opened_after;
    };
    for (const auto& c : {Case{"add", 189, "add 189\n", 1}, Case{"bind", 0, "bind 0\n", 1},
                          Case{"unbind", 189, "unbind 189\n", 1},
                          Case{"bind", 189, "bind 189\nTrying to open video capture 189\n", 2},
                          Case{"bind", 190, "bind 190\n", 2}}) {  // capturing now: printed only
        ::testing::internal::CaptureStdout();
        device->usb_device_event_handler(c.action, c.devnum);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed) << c.action << c.devnum;
        // The capture thread opens the source, so the count may lag a moment.
        EXPECT_TRUE(eventually([&] { return camera->opened.load() == c.opened_after; }))
            << c.action << c.devnum;
        if (c.opened_after == 2) {
            ASSERT_TRUE(eventually([&] { return !received().empty() && received().back(); }));
        }
    }
}

TEST_F(CameraTest, StopWaitsForNeitherTheReadNorTheThread) {
    make_device();
    record_status();
    ASSERT_TRUE(eventually([&] { return !received().empty(); }));
    camera->block = true;
    ASSERT_TRUE(eventually([&] { return camera->hanging.load(); }));  // in read()
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    device->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_TRUE(log.contains("info Camera Thread alive True"));
    const auto frames_before = received().size();
    // Stopped: nothing starts any more.
    on_ui([&] { enable->set(true); });
    device->usb_device_event_handler("bind", 5);
    EXPECT_EQ(camera->opened.load(), 1);
    camera->unblock();
    ASSERT_TRUE(eventually([&] { return statuses() == std::vector<bool>{false}; }));
    EXPECT_EQ(camera->released.load(), 1);
    EXPECT_EQ(received().size(), frames_before);  // no absent frame after stop
    log.clear();
    device->stop();
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(CameraTest, StopAfterTheThreadEndedSaysSo) {
    camera->fail_after = 0;
    make_device();
    ASSERT_TRUE(eventually([&] { return !device->capture_thread_alive(); }));
    LogCapture log;
    device->stop();
    EXPECT_TRUE(log.contains("info Camera Thread alive False"));
}

TEST_F(CameraTest, ExitWhileAReadHangsDoesNotHang) {
    make_device();
    ASSERT_TRUE(eventually([&] { return !received().empty(); }));
    camera->block = true;
    ASSERT_TRUE(eventually([&] { return camera->hanging.load(); }));
    const auto start = std::chrono::steady_clock::now();
    device.reset();  // the device goes; its thread stays parked in read()
    ui->stop();      // the event loop ends
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    camera->unblock();
    EXPECT_TRUE(eventually([&] { return camera->released.load() == 1; }));
}

}  // namespace
}  // namespace kestro
