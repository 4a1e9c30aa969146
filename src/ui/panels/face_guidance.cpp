#include "ui/panels/face_guidance.h"

#include <spdlog/spdlog.h>

namespace kestro {

FaceGuidance::FaceGuidance(QObject* parent, Runtime& runtime, CameraDevice& camera,
                           GuidanceOptions options)
    : QObject(parent),
      runtime_(runtime),
      camera_(camera),
      options_(std::move(options)),
      auto_capture_(options_.timing) {
    start();
}

FaceGuidance::~FaceGuidance() {
    stop();
}

void FaceGuidance::set_server_auto_capture(bool on) {
    server_auto_capture_ = on;
    // Switching to false leaves a running analyser in place: start() only builds.
    start();
}

void FaceGuidance::start() {
    if (analyser_ || receiver_.disposed())
        return;
    if (!options_.guidance && !auto_capture_enabled())
        return;
    // Loaded when first needed (the server may turn touchless capture on
    // later), and tried once.
    if (!detector_tried_) {
        detector_tried_ = true;
        detector_ = FaceDetector::load(options_.cascade);
    }
    if (!detector_)
        return;
    analyser_ = std::make_unique<FaceAnalyser>(
        runtime_, std::move(detector_),
        [this, alive = receiver_.token(), ui = runtime_.ui()](const FaceAnalysis& analysis,
                                                              std::uint64_t) {
            post_unless_disposed(ui, alive, [this, analysis] { emit analysed(analysis); });
        },
        options_.analysis_rate);
    set_rate(options_.analysis_rate);
}

void FaceGuidance::set_rate(double rate) {
    if (!analyser_ || rate == rate_)
        return;
    rate_ = rate;
    analyser_->set_rate(rate);
    // The camera makes its pictures a little more often than they are taken,
    // so that each analysis finds a fresh one: at the analyser's own rate,
    // frames a frame period apart would add up to a period to each wait.
    camera_.set_analysis_rate(rate * 1.25);
}

void FaceGuidance::offer(const Frame& frame) {
    if (analyser_)
        analyser_->offer(frame);
}

void FaceGuidance::show(const FaceAnalysis& analysis, bool mirrored) {
    if (options_.guidance) {
        std::optional<QRectF> outline;
        if (const auto steady = outline_.update(analysis.face)) {
            const cv::Rect2d& face = *steady;
            // The analysis saw the camera's picture; the screen may show it mirrored.
            const double x = mirrored ? 1.0 - face.x - face.width : face.x;
            outline = QRectF(x, face.y, face.width, face.height);
        }
        emit verdict_shown(analysis.verdict, outline);
    }
    if (!auto_capture_enabled())
        return;
    const bool due = auto_capture_.update(analysis, options_.clocks.steady());
    set_rate(auto_capture_.deciding() ? options_.deciding_rate : options_.analysis_rate);
    if (due)
        emit capture_due();
}

void FaceGuidance::captured() {
    spdlog::info("Face held good: captured by itself");
    auto_capture_.captured(options_.clocks.steady());
}

void FaceGuidance::attempt_ended(bool recorded) {
    auto_capture_.attempt_ended(recorded);
}

void FaceGuidance::stop() {
    if (receiver_.disposed())
        return;
    // Disposed before the analyser stops, so results arriving meanwhile are dropped; start() also
    // refuses from here on.
    receiver_.dispose();
    if (analyser_)
        analyser_->stop();
}

}  // namespace kestro
