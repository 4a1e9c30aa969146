// Cost of turning a captured JPEG into the face-event request body
// (Base64 + JSON text), for a 1280x720 frame encoded at quality 98.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/api/api.h"
#include "core/model/model.h"
#include "core/util/base64.h"

namespace {

kestro::Bytes camera_like_jpeg(int width, int height) {
    // A textured frame: noise over gradients, closer to a camera picture than a flat one.
    cv::Mat frame(height, width, CV_8UC3);
    cv::randu(frame, cv::Scalar::all(0), cv::Scalar::all(255));
    // The blur makes neighbouring pixels alike. Raw noise hardly compresses, so without it the
    // JPEG would be far larger for its dimensions.
    cv::GaussianBlur(frame, frame, cv::Size(7, 7), 0);
    std::vector<std::uint8_t> jpeg;
    cv::imencode(".jpg", frame, jpeg, {cv::IMWRITE_JPEG_QUALITY, 98});
    return jpeg;
}

void BM_FaceEventBody(benchmark::State& state) {
    // Made before the loop, so neither the picture nor its encoding is timed. Base64 runs inside
    // the loop and is.
    const auto jpeg =
        camera_like_jpeg(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    kestro::Peripheral face;
    face.peripheralName = "kiosk-Face";
    face.peripheralCode = "FACE_x";
    face.peripheralType = "FACE";
    const kestro::Json peripheral = face.to_json();
    for ([[maybe_unused]] auto _ : state) {
        const std::string body = kestro::DataService::face_event_body(
            "2024-01-01 10:00:00", 3600, kestro::base64_encode(jpeg), peripheral);
        // Makes the compiler treat the body as used; otherwise it could drop work whose result
        // nobody reads.
        benchmark::DoNotOptimize(body.data());
    }
    state.counters["jpeg_bytes"] = static_cast<double>(jpeg.size());
    // Throughput counts JPEG bytes going in, not the Base64 text coming out, which is a third
    // larger.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * jpeg.size()));
}
// Each pair is width then height, read back as range(0) and range(1).
BENCHMARK(BM_FaceEventBody)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

void BM_JpegEncode98(benchmark::State& state) {
    // cv::Mat takes rows first, so this is 1280 wide and 720 high. The frame is made once and only
    // the encoding is timed, at the same quality as the JPEG above, so the two costs can be set
    // side by side.
    cv::Mat frame(720, 1280, CV_8UC3);
    cv::randu(frame, cv::Scalar::all(0), cv::Scalar::all(255));
    cv::GaussianBlur(frame, frame, cv::Size(7, 7), 0);
    std::vector<std::uint8_t> jpeg;
    for ([[maybe_unused]] auto _ : state) {
        cv::imencode(".jpg", frame, jpeg, {cv::IMWRITE_JPEG_QUALITY, 98});
        benchmark::DoNotOptimize(jpeg.data());
    }
}
BENCHMARK(BM_JpegEncode98)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
