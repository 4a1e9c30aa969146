// Per-frame costs of the camera preview and of a capture:
//  - capture thread, delivered frame: the preview picture made from the
//    camera's BGR frame (scaled once to the shown size, converted, mirrored)
//  - capture thread, analysed frame: the preview and the analysis picture
//  - UI thread: painting that picture 1:1 into a window-sized surface
//  - for comparison, in the same run: the whole-frame way (convert and mirror
//    the full frame, scale it while painting)
//  - capture thread, dropped frame: the pacing test only (the read is the camera's)
//  - click to request body: mirror, JPEG q98, Base64, JSON text
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>

#include "core/api/api.h"
#include "core/attendance/face_capture.h"
#include "core/camera/camera_device.h"
#include "core/config/preference.h"
#include "core/util/base64.h"
#include "core/vision/face_analysis.h"
#include "portrait.h"

namespace {

// The preview's area on the 1024x600 attendance screen.
const cv::Size PREVIEW_BOX(704, 420);

cv::Mat camera_like(int width, int height) {
    cv::Mat frame(height, width, CV_8UC3);
    cv::randu(frame, cv::Scalar::all(0), cv::Scalar::all(255));
    cv::GaussianBlur(frame, frame, cv::Size(9, 9), 0);
    return frame;
}

cv::Mat camera_like(const benchmark::State& state) {
    return camera_like(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}

void camera_sizes(benchmark::internal::Benchmark* b) {
    b->Args({640, 480})->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
}

void BM_PreviewPicture(benchmark::State& state) {
    const cv::Mat bgr = camera_like(state);
    const cv::Size size = kestro::preview_size(PREVIEW_BOX, bgr.size());
    kestro::PreviewScaler scaler;
    cv::Mat out;
    for ([[maybe_unused]] auto _ : state) {
        scaler.make(bgr, size, /*mirror=*/true, out);
        benchmark::DoNotOptimize(out.data);
    }
    state.counters["width"] = size.width;
    state.counters["halvings"] = kestro::PreviewScaler::halvings(bgr.size(), size);
}
BENCHMARK(BM_PreviewPicture)->Apply(camera_sizes);

// The analysis picture of a delivered frame, made after its preview:
// shared:1 starts from the preview's first halving, shared:0 halves the
// full frame again (as it did before), in the same run.
void BM_AnalysisPicture(benchmark::State& state) {
    const cv::Mat bgr = camera_like(state);
    const cv::Size size = kestro::preview_size(PREVIEW_BOX, bgr.size());
    const bool shared = state.range(2) != 0;
    kestro::PreviewScaler scaler;
    kestro::AnalysisReducer reducer;
    cv::Mat preview;
    cv::Mat first_half;
    cv::Mat grey;
    for ([[maybe_unused]] auto _ : state) {
        scaler.make(bgr, size, /*mirror=*/true, preview, &first_half);
        reducer.make(bgr, grey, shared ? first_half : cv::Mat());
        benchmark::DoNotOptimize(grey.data);
    }
}
BENCHMARK(BM_AnalysisPicture)
    ->ArgNames({"w", "h", "shared"})
    ->Args({1280, 720, 0})
    ->Args({1280, 720, 1})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMillisecond);

void BM_PaintPreview(benchmark::State& state) {
    const cv::Mat bgr = camera_like(state);
    const cv::Size size = kestro::preview_size(PREVIEW_BOX, bgr.size());
    kestro::PreviewScaler scaler;
    cv::Mat out;
    scaler.make(bgr, size, /*mirror=*/true, out);
    QImage target(1024, 600, QImage::Format_RGB32);  // what the window's backing store is
    // outline:1 adds face guidance's outline, drawn over the picture as the
    // preview does.
    const bool outline = state.range(2) != 0;
    const QRectF face(10 + size.width * 0.35, 10 + size.height * 0.2, size.height * 0.35,
                      size.height * 0.35);
    for ([[maybe_unused]] auto _ : state) {
        QPainter painter(&target);
        const QImage image(out.data, out.cols, out.rows, static_cast<qsizetype>(out.step),
                           QImage::Format_RGB32);
        painter.drawImage(QPoint(10, 10), image);
        if (outline) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(QColor(0x2e, 0xa0, 0x4f), 3));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(face, 8, 8);
        }
    }
}
BENCHMARK(BM_PaintPreview)
    ->ArgNames({"w", "h", "outline"})
    ->Args({640, 480, 0})
    ->Args({1280, 720, 0})
    ->Args({1920, 1080, 0})
    ->Args({1280, 720, 1})
    ->Unit(benchmark::kMillisecond);

// The whole-frame way, for comparison: RGBA + mirror at full size on the
// capture thread, then scaled while painting.
void BM_WholeFramePreview(benchmark::State& state) {
    const cv::Mat bgr = camera_like(state);
    const cv::Size size = kestro::fit_size(PREVIEW_BOX, bgr.size());
    QImage target(1024, 600, QImage::Format_RGB32);
    for ([[maybe_unused]] auto _ : state) {
        cv::Mat rgba;
        cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
        cv::flip(rgba, rgba, 1);
        QPainter painter(&target);
        const QImage image(rgba.data, rgba.cols, rgba.rows, static_cast<qsizetype>(rgba.step),
                           QImage::Format_RGBX8888);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(10, 10, size.width, size.height), image);
    }
}
BENCHMARK(BM_WholeFramePreview)->Apply(camera_sizes);

// The face analyser's work on one analysed frame (at most five a second):
// the astronaut portrait as a camera frame, and a frame without a face.
// changing:1 alternates the picture with a brighter copy, so that each one is
// searched anew; changing:0 shows the same picture, mostly judged unchanged.
// floor24:1 searches from 24 pixels up whatever the smallest face accepted
// (the search as it was, for comparison in the same run).
void BM_FaceAnalysis(benchmark::State& state) {
    const cv::Size size(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const cv::Mat frame = state.range(2) != 0 ? kestro::test::portrait_frame(size)
                                              : kestro::test::faceless_frame(size);
    const cv::Mat brighter = frame + cv::Scalar::all(6);
    const bool changing = state.range(3) != 0;
    kestro::FaceLimits limits;
    if (state.range(4) != 0)
        limits.min_height = 0.1;  // a floor under 24 pixels: the cascade's own size
    auto detector = kestro::FaceDetector::load(kestro::preference::face_cascade(), limits);
    if (!detector) {
        state.SkipWithError("no face cascade (package opencv-data)");
        return;
    }
    kestro::FaceVerdict verdict = kestro::FaceVerdict::no_face;
    bool odd = false;
    double near = 0;
    for ([[maybe_unused]] auto _ : state) {
        odd = !odd;
        verdict = detector->analyse(changing && odd ? brighter : frame).verdict;
        near += detector->last_search_was_near() ? 1 : 0;
    }
    state.SetLabel(kestro::guidance_text(verdict));
    // The share of searches made around the face found before.
    state.counters["near"] = benchmark::Counter(near, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FaceAnalysis)
    ->ArgNames({"w", "h", "face", "changing", "floor24"})
    ->Args({640, 480, 0, 1, 0})
    ->Args({640, 480, 0, 1, 1})
    ->Args({640, 480, 1, 1, 0})
    ->Args({640, 480, 1, 1, 1})
    ->Args({1280, 720, 1, 1, 0})
    ->Args({1280, 720, 0, 1, 0})
    ->Args({1280, 720, 0, 1, 1})
    ->Args({1920, 1080, 1, 1, 0})
    ->Args({1280, 720, 1, 0, 0})
    ->Unit(benchmark::kMillisecond);

void BM_DroppedFrame(benchmark::State& state) {
    auto last = std::chrono::steady_clock::now();
    for ([[maybe_unused]] auto _ : state) {
        const auto now = std::chrono::steady_clock::now();
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count();
        benchmark::DoNotOptimize(kestro::frame_due(elapsed, 50'000'000.0));
    }
}
BENCHMARK(BM_DroppedFrame);

void BM_ClickToRequestBody(benchmark::State& state) {
    const cv::Mat picture = camera_like(1280, 720);
    kestro::Peripheral face;
    face.peripheralType = "FACE";
    const kestro::Json peripheral = face.to_json();
    for ([[maybe_unused]] auto _ : state) {
        const auto jpeg = kestro::encode_capture_jpeg(picture, /*mirrored=*/true);
        const std::string body = kestro::DataService::face_event_body(
            "2024-01-01 10:00:00", 0, kestro::base64_encode(jpeg), peripheral);
        benchmark::DoNotOptimize(body.data());
    }
}
BENCHMARK(BM_ClickToRequestBody)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    cv::setNumThreads(1);  // as the kiosk runs OpenCV
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
