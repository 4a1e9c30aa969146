#pragma once

#include <QObject>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/camera/camera_device.h"
#include "core/config/preference.h"
#include "core/threading/receiver.h"
#include "core/threading/runtime.h"
#include "core/util/clocks.h"
#include "core/vision/auto_capture.h"
#include "core/vision/face_analyser.h"
#include "core/vision/steady_outline.h"

namespace kestro {

// Face guidance and touchless capture; the defaults come from the
// installation's settings.
struct GuidanceOptions {
    bool guidance = preference::face_guidance();
    bool auto_capture = preference::auto_capture();  // or the server's AUTO_CAPTURE "true"
    std::string cascade = preference::face_cascade();
    double analysis_rate = 5;
    // While the touchless rule decides (a face held, or a face gone): the
    // sooner a capture starts and a person's leaving is known.
    double deciding_rate = 10;
    AutoCaptureRule::Timing timing;
    // The touchless rule reads the steady clock.
    Clocks clocks;
};

// The face analysis of the preview: loads the detector when first needed
// (once: a missing cascade is one warning), runs the analyser on the camera's
// analysis pictures, maps each verdict to the screen (the face's outline as
// the preview shows the picture) and decides touchless captures.
class FaceGuidance : public QObject {
    Q_OBJECT
  public:
    FaceGuidance(QObject* parent, Runtime& runtime, CameraDevice& camera, GuidanceOptions options);
    ~FaceGuidance() override;

    // The server's AUTO_CAPTURE; the analysis starts once guidance or
    // touchless capture needs it.
    void set_server_auto_capture(bool on);
    bool shows_guidance() const { return options_.guidance; }
    bool auto_capture_enabled() const { return options_.auto_capture || server_auto_capture_; }
    void offer(const Frame& frame);
    // Shows a current analysis: verdict_shown, then capture_due if the
    // touchless rule says so. `mirrored`: the preview shows the picture
    // mirrored.
    void show(const FaceAnalysis& analysis, bool mirrored);
    // A touchless capture started after capture_due.
    void captured();
    // That capture's attempt ended; `recorded`: a punch went through, was
    // kept, or may have been recorded (else the same person may try again
    // later).
    void attempt_ended(bool recorded);
    // The touchless capture of the face in view has been taken: nothing more
    // happens until that person has gone.
    bool captured_this_presence() const { return auto_capture_enabled() && !auto_capture_.armed(); }
    // Ends the analysis; what it still reports is dropped.
    void stop();
    FaceAnalyser* analyser() const { return analyser_.get(); }

  signals:
    // On the UI thread, for each analysed picture.
    void analysed(const kestro::FaceAnalysis& analysis);
    // The verdict and the face's outline (0..1 of the picture as shown).
    void verdict_shown(kestro::FaceVerdict verdict, const std::optional<QRectF>& outline);
    // One good face held long enough: a touchless capture is due.
    void capture_due();

  private:
    void start();
    void set_rate(double rate);

    Runtime& runtime_;
    CameraDevice& camera_;
    GuidanceOptions options_;
    bool server_auto_capture_ = false;
    std::unique_ptr<FaceDetector> detector_;  // until the analyser takes it
    bool detector_tried_ = false;
    std::unique_ptr<FaceAnalyser> analyser_;
    AutoCaptureRule auto_capture_;
    double rate_ = 0;
    SteadyOutline outline_;
    Receiver receiver_;
};

}  // namespace kestro
