#pragma once

#include <QImage>
#include <QLabel>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/attendance/face_capture.h"
#include "core/camera/camera_device.h"
#include "core/config/preference.h"
#include "core/kiosk/kiosk_controller.h"
#include "core/model/model.h"
#include "core/threading/observable.h"
#include "core/threading/receiver.h"
#include "core/threading/ui_timer.h"
#include "ui/panels/face_guidance.h"

namespace kestro {

class Announcer;
class PreviewView;
class ProgressButton;
class Voice;
class Toast;

// What the kiosk does with a verdict's spoken text.
struct SpeechOptions {
    bool speak = preference::speak();
    // Called with each verdict's spoken text, spoken aloud or not.
    std::function<void(const std::string&)> on_verdict_text;
};

// The camera side of the attendance screen: live preview, camera state,
// Capture button and the outcome toast.
class CameraPreviewPanel : public QWidget {
    Q_OBJECT
  public:
    // Attempts go through `kiosk`, which must outlive the panel.
    CameraPreviewPanel(QWidget* parent, KioskController& kiosk, CameraOptions camera_options = {},
                       GuidanceOptions guidance_options = {}, SpeechOptions speech_options = {});
    ~CameraPreviewPanel() override;

    void update_peripheral_status();
    void dispose_view();
    // Starts an attempt with the newest frame, as the Capture button does;
    // false when none could start (no frame, one under way, button disabled).
    bool capture_image();

    // What the tests and the main screen look at.
    ObservableBool& camera_enable() { return *camera_enable_; }
    ObservableText& preview_label_var() { return *preview_label_var_; }
    ObservableText& notification_str() { return *notification_str_; }
    ObservableBool& capture_button_state() { return *capture_button_state_; }
    CameraDevice& camera_device() { return *camera_device_; }
    PreviewView* preview() const { return preview_; }
    // A verdict was just read out: the guidance line's next announcement
    // ("Done – you may step away") waits so as not to cut it off.
    void hold_announcements();
    Toast* toast() const { return notification_box_; }
    ProgressButton* capture_button() const { return capture_button_; }
    const Frame& image() const { return image_; }
    bool capture_running() const { return capture_button_state_->get(); }
    QLabel* guidance_label() const { return guidance_label_; }
    bool auto_capture_enabled() const { return guidance_->auto_capture_enabled(); }
    FaceAnalyser* face_analyser() const { return guidance_->analyser(); }
    FaceGuidance* face_guidance() const { return guidance_; }
    Announcer* guidance_announcer() const { return guidance_announcer_; }

  signals:
    // The server recorded the attempt's face event: its report, and the
    // person's thumbnail when there is one with its photo made ready for a
    // card (null when the thumbnail is no picture).
    void event_recorded(const kestro::EventReport& report,
                        const std::optional<kestro::Bytes>& thumbnail, const QImage& photo);
    // A capture attempt has started: the last verdict shown is stale.
    void attempt_started();
    // The server was out of reach: the punch taken at `time` (local
    // "yyyy-MM-dd HH:mm:ss") is kept, to be sent when it is back; only for
    // this run when `in_memory`.
    void punch_kept(const QString& time, bool in_memory);
    // The camera came or went.
    void camera_status_changed(bool available);
    // An attempt's verdict is shown: how it ended and how long it took from
    // the press or the touchless trigger.
    void attempt_finished(kestro::AttemptResult result, std::chrono::nanoseconds duration);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Why a capture cannot start now (for the log), or null when it can.
    const char* capture_refusal() const;
    void update_camera_image(const Frame& frame);
    void update_device_status_callback(bool available);
    void update_camera_preview_description();
    void capture_finished(CaptureOutcome outcome, const QImage& photo);
    void layout_children();
    void face_analysed(const FaceAnalysis& analysis);
    void show_verdict(FaceVerdict verdict, const std::optional<QRectF>& outline);
    void show_guidance(bool shown);
    // The line's text, given in English (a key of the catalogues).
    void set_guidance_text(const char* key);
    // One line per attempt: from the press (or the touchless trigger) to the
    // request, the reply and the verdict shown.
    void log_attempt_timings(const CaptureOutcome& outcome) const;
    // Frames come: a second without one takes the guidance down.
    void watch_frames();
    void frames_silent();

    KioskController& kiosk_;
    std::shared_ptr<ObservableBool> camera_enable_;
    std::shared_ptr<ObservableText> preview_label_var_;
    std::shared_ptr<ObservableText> notification_str_;
    std::shared_ptr<ObservableBool> capture_button_state_;
    Subscription preview_label_observer_;
    Subscription capture_button_observer_;
    Subscription notification_observer_;
    PreviewView* preview_ = nullptr;
    QLabel* preview_label_ = nullptr;
    QLabel* guidance_label_ = nullptr;
    const char* guidance_key_ = "";
    Announcer* guidance_announcer_ = nullptr;
    // The attempt under way was started by the touchless rule; its punch
    // went through (the line may say the person can go).
    bool touchless_attempt_ = false;
    bool touchless_done_ = false;
    std::chrono::steady_clock::time_point attempt_started_;
    Toast* notification_box_ = nullptr;
    QWidget* capture_button_frame_ = nullptr;
    ProgressButton* capture_button_ = nullptr;
    Frame image_;
    std::unique_ptr<CameraDevice> camera_device_;
    FaceGuidance* guidance_ = nullptr;
    SpeechOptions speech_options_;
    std::unique_ptr<Voice> speaker_;
    // Whether frames are coming: the guidance line shows only then.
    bool frames_flowing_ = false;
    std::uint64_t frames_seen_ = 0;
    std::uint64_t frames_seen_at_watch_ = 0;
    UiTimer frame_watch_;
    Receiver receiver_;  // disposed first thing in dispose_view
};

}  // namespace kestro
