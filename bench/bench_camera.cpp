// Per-frame costs of the camera preview and of a capture:
//  - capture thread, delivered frame: BGR -> RGBA + mirror (one new buffer)
//  - capture thread, dropped frame: the pacing test only (the read is the camera's)
//  - UI thread: drawing the frame scaled into an 800x450 area, as PreviewView paints it
//  - click to request body: RGBA -> BGR, JPEG q98, Base64, JSON text
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>

#include "core/api/api.h"
#include "core/camera/camera_device.h"
#include "core/util/base64.h"

namespace {

cv::Mat camera_like(int width, int height) {
    cv::Mat frame(height, width, CV_8UC3);
    cv::randu(frame, cv::Scalar::all(0), cv::Scalar::all(255));
    cv::GaussianBlur(frame, frame, cv::Size(9, 9), 0);
    return frame;
}

void BM_DeliveredFrame(benchmark::State& state) {
    const cv::Mat bgr =
        camera_like(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        kestro::Frame frame = kestro::make_frame(bgr, true);
        benchmark::DoNotOptimize(frame->data);
    }
}
BENCHMARK(BM_DeliveredFrame)
    ->Args({640, 480})
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);

void BM_DroppedFrame(benchmark::State& state) {
    auto last = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto now = std::chrono::steady_clock::now();
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count();
        benchmark::DoNotOptimize(kestro::frame_due(elapsed, 50'000'000.0));
    }
}
BENCHMARK(BM_DroppedFrame);

void BM_ShowFrame(benchmark::State& state) {
    const kestro::Frame frame = kestro::make_frame(
        camera_like(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))), true);
    QImage target(800, 450, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        const QImage image(frame->data, frame->cols, frame->rows,
                           static_cast<qsizetype>(frame->step), QImage::Format_RGBX8888);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, 800, 450), image);
    }
}
BENCHMARK(BM_ShowFrame)
    ->Args({640, 480})
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);

void BM_ClickToRequestBody(benchmark::State& state) {
    const kestro::Frame frame = kestro::make_frame(camera_like(1280, 720), true);
    kestro::Peripheral face;
    face.peripheralType = "FACE";
    const kestro::Json peripheral = face.to_json();
    for (auto _ : state) {
        cv::Mat bgr;
        cv::cvtColor(*frame, bgr, cv::COLOR_RGBA2BGR);
        std::vector<std::uint8_t> jpeg;
        cv::imencode(".jpg", bgr, jpeg, {cv::IMWRITE_JPEG_QUALITY, 98});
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
