#include "ui/panels/camera_view.h"

#include <QHBoxLayout>
#include <QPushButton>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/attendance/face_capture.h"
#include "core/attendance/spoken_verdict.h"
#include "core/config/app_paths.h"
#include "ui/i18n/languages.h"
#include "ui/panels/result_view.h"
#include "ui/style/palette.h"
#include "ui/style/style.h"
#include "ui/voice.h"
#include "ui/widgets/announcer.h"
#include "ui/widgets/plain_label.h"
#include "ui/widgets/preview_view.h"
#include "ui/widgets/progress_button.h"
#include "ui/widgets/toast.h"

namespace kestro {

namespace {

constexpr int CAPTURE_BAR_HEIGHT = 76;
// After this long without a frame the guidance line goes.
constexpr std::chrono::milliseconds FRAME_SILENCE{1000};
// The guidance line while an attempt is under way.
constexpr const char* CHECKING_TEXT = QT_TRANSLATE_NOOP("kestro::Messages", "Checking…");
// The guidance line while the person whose touchless punch went through is
// still in view: nothing more will happen until they go.
constexpr const char* DONE_TEXT = QT_TRANSLATE_NOOP("kestro::Messages", "Done – you may step away");

}  // namespace

CameraPreviewPanel::CameraPreviewPanel(QWidget* parent, KioskController& kiosk,
                                       CameraOptions camera_options,
                                       GuidanceOptions guidance_options,
                                       SpeechOptions speech_options)
    : QWidget(parent),
      kiosk_(kiosk),
      camera_enable_(std::make_shared<ObservableBool>(true, kiosk.runtime().ui())),
      preview_label_var_(std::make_shared<ObservableText>("", kiosk.runtime().ui())),
      notification_str_(std::make_shared<ObservableText>("", kiosk.runtime().ui())),
      capture_button_state_(std::make_shared<ObservableBool>(false, kiosk.runtime().ui())),
      speech_options_(std::move(speech_options)),
      frame_watch_(kiosk.runtime().ui(), FRAME_SILENCE, [this] { frames_silent(); }) {
    setObjectName("CameraPreviewPanel");
    setAttribute(Qt::WA_StyledBackground);
    preview_ = new PreviewView(this);
    connect(preview_, &PreviewView::box_changed, this, [this](QSize box) {
        if (camera_device_)
            camera_device_->set_preview_box(box.width(), box.height());
    });
    preview_label_ = new PlainLabel(this);
    preview_label_->setAlignment(Qt::AlignCenter);
    QFont label_font = style::font(18);
    preview_label_->setFont(label_font);
    preview_label_->setStyleSheet(QString("color: %1;").arg(palette::BLACK_80));
    preview_label_observer_ = preview_label_var_->observe([this](const std::string& text) {
        preview_label_->setText(translated(text));
        // Hidden while empty: nothing over the preview to repaint with each frame.
        preview_label_->setVisible(!text.empty());
    });
    preview_label_->hide();

    notification_box_ = new Toast(this, kiosk_.runtime().ui(),
                                  {.relative_y = 0.7,
                                   .padding_x = 60,
                                   .padding_y = 10,
                                   .corner_radius = 0,
                                   .font_size = 20,
                                   .text_color = "white",
                                   .background = palette::RESULT_VIEW_CHECKOUT_BACKGROUND_COLOR,
                                   .margin = 10,
                                   .bottom_clear = CAPTURE_BAR_HEIGHT + 10});
    notification_observer_ = notification_str_->observe(
        [this](const std::string& message) { notification_box_->show_message(message); });

    // The bar along the bottom edge lets the picture show through around
    // Capture: the picture fills the panel, the button alone covers it.
    capture_button_frame_ = new QWidget(this);
    capture_button_frame_->setObjectName("CaptureBar");
    auto* bar_layout = new QHBoxLayout(capture_button_frame_);
    bar_layout->setContentsMargins(0, 5, 0, 5);
    const ProgressButton::Look look{
        .image = QIcon(QString::fromStdString(app_paths().RESOURCE_DIR + "/capture.png")),
        .image_size = QSize(style::px(50), style::px(50)),
        .font = style::font(15, true),
        .corner_radius = 100,
        .border_width = 3,
        .border_spacing = 5,
        .style_sheet = {},
    };
    capture_button_ = new ProgressButton(capture_button_frame_, tr("Capture"), look);
    capture_button_->set_busy(capture_button_state_->get());
    capture_button_observer_ =
        capture_button_state_->observe([this](bool busy) { capture_button_->set_busy(busy); });
    connect(capture_button_, &ProgressButton::pressed, this, [this] { capture_image(); });
    // Reachable with Tab; Space and Enter on it capture through the screen's
    // key watch, which takes them before the button sees them: one attempt
    // per press either way.
    capture_button_->button()->setFocusPolicy(Qt::TabFocus);
    bar_layout->addStretch();
    bar_layout->addWidget(capture_button_);
    bar_layout->addStretch();
    preview_->add_opaque_cover(capture_button_->button());

    // One short line of guidance, over the top of the picture.
    guidance_label_ = new PlainLabel(this);
    guidance_label_->setObjectName("Guidance");
    guidance_label_->setAlignment(Qt::AlignCenter);
    // The one instruction a person reads: as large as the date, dark on light.
    guidance_label_->setFont(style::font(20, true));
    guidance_label_->setAttribute(Qt::WA_StyledBackground);
    guidance_label_->hide();
    preview_->add_opaque_cover(guidance_label_);
    // What the line says, said to a screen reader too (a label's new text is not).
    guidance_announcer_ = new Announcer(this, kiosk_.runtime().ui());
    notification_box_->raise();

    camera_device_ = std::make_unique<CameraDevice>(
        kiosk_.runtime(), camera_enable_,
        [this](const Frame& frame) { update_camera_image(frame); },
        /*max_frame_rate=*/20, /*flip=*/true, std::move(camera_options));
    preview_->set_area(rect());  // tells the device its box
    // Reports may come from the camera's own threads, and after this panel is
    // gone: they are taken to the UI thread and dropped there if so.
    camera_device_->set_camera_status_callback(
        [this, alive = receiver_.token(), ui = kiosk_.runtime().ui()](bool available) {
            post_unless_disposed(ui, alive,
                                 [this, available] { update_device_status_callback(available); });
        });
    if (speech_options_.speak)
        speaker_ = load_voice();
    // Shown with the first analysed frame, not before: there may be no camera.
    guidance_label_->setStyleSheet(QString("#Guidance { color: %1; background-color: %2; }")
                                       .arg(palette::BLACK_100, palette::BLACK_10));
    guidance_key_ = guidance_text(FaceVerdict::no_face);
    // A switch of language says the line, the preview's message and the
    // button anew in the new language.
    keep_translated(this, [this] {
        guidance_label_->setText(translated(guidance_key_));
        layout_children();
        preview_label_->setText(translated(preview_label_var_->get()));
        capture_button_->button()->setText(tr("Capture"));
    });
    guidance_ =
        new FaceGuidance(this, kiosk_.runtime(), *camera_device_, std::move(guidance_options));
    connect(guidance_, &FaceGuidance::analysed, this, &CameraPreviewPanel::face_analysed);
    connect(guidance_, &FaceGuidance::verdict_shown, this, &CameraPreviewPanel::show_verdict);
    connect(guidance_, &FaceGuidance::capture_due, this, [this] {
        if (capture_image()) {
            guidance_->captured();
            touchless_attempt_ = true;
        }
    });
    guidance_->set_server_auto_capture(kiosk_.server_auto_capture());
    spdlog::info("{}x{}", width(), height());
}

CameraPreviewPanel::~CameraPreviewPanel() {
    // An attempt under way runs to its end; its outcome is dropped.
    dispose_view();
}

void CameraPreviewPanel::resizeEvent(QResizeEvent*) {
    layout_children();
}

void CameraPreviewPanel::layout_children() {
    // The picture takes the whole panel; the guidance line and Capture lie
    // over its top and bottom edges.
    preview_->set_area(rect());
    if (!guidance_label_->isHidden()) {
        const int line = guidance_label_->sizeHint().height() + 8;
        const int wide = std::min(width(), guidance_label_->sizeHint().width() + style::px(40));
        const QRect picture = preview_->picture_rect();
        const int top = picture.isEmpty() ? 0 : std::max(0, picture.top());
        guidance_label_->setGeometry((width() - wide) / 2, top, wide, line);
    }
    preview_label_->setGeometry(0, 0, width(), height());
    const int bar = style::px(CAPTURE_BAR_HEIGHT);
    capture_button_frame_->setGeometry(0, height() - bar, width(), bar);
}

void CameraPreviewPanel::update_camera_image(const Frame& frame) {
    image_ = frame;
    if (!camera_enable_->get()) {
        spdlog::warn("Frame received from camera, but camera is disabled!");
        preview_->clear();
        return;
    }
    if (frame) {
        ++frames_seen_;
        frames_flowing_ = true;
        watch_frames();
    }
    guidance_->offer(frame);
    if (frame && !frame->preview.empty()) {
        preview_->show_frame(frame);
        if (!preview_label_var_->get().empty())
            preview_label_var_->set("");
        return;
    }
    preview_->clear();
}

void CameraPreviewPanel::update_device_status_callback(bool available) {
    kiosk_.camera_connected(available);
    update_camera_preview_description();
    emit camera_status_changed(available);
}

void CameraPreviewPanel::update_camera_preview_description() {
    if (!camera_enable_->get()) {
        preview_label_var_->set(QT_TRANSLATE_NOOP("kestro::Messages", "Camera Disabled!"));
    } else if (!camera_device_->is_camera_available()) {
        preview_label_var_->set(QT_TRANSLATE_NOOP("kestro::Messages", "Camera not available!"));
    } else {
        preview_label_var_->set("");
        return;
    }
    // Advice about a face nobody can see would be a lie: the line goes until
    // the next analysed frame.
    frames_flowing_ = false;
    show_guidance(false);
}

void CameraPreviewPanel::watch_frames() {
    if (frame_watch_.active() || receiver_.disposed())
        return;
    frames_seen_at_watch_ = frames_seen_;
    frame_watch_.start();
}

void CameraPreviewPanel::frames_silent() {
    if (frames_seen_ != frames_seen_at_watch_) {
        watch_frames();
        return;
    }
    // No frame for a second: the camera stalled or went.
    frames_flowing_ = false;
    show_guidance(false);
}

void CameraPreviewPanel::show_guidance(bool shown) {
    if (!shown)
        preview_->set_outline(std::nullopt, {});
    if (!guidance_->shows_guidance() || guidance_label_->isHidden() == !shown)
        return;
    guidance_label_->setVisible(shown);
    layout_children();
}

void CameraPreviewPanel::update_peripheral_status() {
    const bool enabled = kiosk_.face_enabled();
    if (enabled != camera_enable_->get())
        camera_enable_->set(enabled);
    guidance_->set_server_auto_capture(kiosk_.server_auto_capture());
}

void CameraPreviewPanel::face_analysed(const FaceAnalysis& analysis) {
    // An analysis that arrives after the camera went or stopped is stale.
    if (!camera_enable_->get() || !image_ || !frames_flowing_ ||
        !camera_device_->is_camera_available()) {
        show_guidance(false);
        return;
    }
    guidance_->show(analysis, image_->mirrored);
}

void CameraPreviewPanel::show_verdict(FaceVerdict verdict, const std::optional<QRectF>& outline) {
    // While an attempt is under way the line keeps saying so.
    if (!capture_running()) {
        const bool done = touchless_done_ && guidance_->captured_this_presence() &&
                          verdict != FaceVerdict::no_face;
        if (!done)
            touchless_done_ = false;
        set_guidance_text(done ? DONE_TEXT : guidance_text(verdict));
    }
    show_guidance(true);
    const bool good = verdict == FaceVerdict::good;
    preview_->set_outline(outline, QColor(good ? palette::GUIDANCE_GOOD : palette::GUIDANCE_WARN));
}

void CameraPreviewPanel::log_attempt_timings(const CaptureOutcome& outcome) const {
    using std::chrono::milliseconds;
    const auto since_start = [this](std::chrono::steady_clock::time_point t) {
        return std::chrono::duration_cast<milliseconds>(t - attempt_started_).count();
    };
    const long long shown = since_start(std::chrono::steady_clock::now());
    const char* trigger = touchless_attempt_ ? "touchless" : "press";
    if (outcome.request_sent && outcome.reply_came) {
        spdlog::info("Attempt ({}): request sent after {} ms, reply after {} ms, shown after {} ms",
                     trigger, since_start(*outcome.request_sent), since_start(*outcome.reply_came),
                     shown);
    } else {
        spdlog::info("Attempt ({}): no request sent, shown after {} ms", trigger, shown);
    }
}

void CameraPreviewPanel::hold_announcements() {
    guidance_announcer_->hold();
}

void CameraPreviewPanel::set_guidance_text(const char* key) {
    guidance_key_ = key;
    const QString text = translated(key);
    guidance_label_->setText(text);
    if (!guidance_label_->isHidden()) {
        layout_children();  // as wide as its text
        guidance_announcer_->say(text);
    }
}

void CameraPreviewPanel::dispose_view() {
    if (receiver_.disposed())
        return;
    receiver_.dispose();
    frame_watch_.stop();
    guidance_->stop();
    spdlog::info("Set active False");
    camera_device_->stop();
    spdlog::info("CameraPreviewPanel dispose");
}

const char* CameraPreviewPanel::capture_refusal() const {
    if (receiver_.disposed())
        return "screen closed";
    if (!image_)
        return "no camera picture";
    if (capture_button_state_->get())
        return "an attempt is under way";
    if (!capture_button_->button()->isEnabled())
        return "Capture is disabled";
    return nullptr;
}

bool CameraPreviewPanel::capture_image() {
    if (const char* refusal = capture_refusal()) {
        spdlog::debug("Capture refused: {}", refusal);
        return false;
    }
    capture_button_state_->set(true);
    attempt_started_ = std::chrono::steady_clock::now();
    // The previous person's verdict goes; the line says what happens now.
    notification_box_->dismiss();
    touchless_done_ = false;
    if (guidance_->shows_guidance())
        set_guidance_text(CHECKING_TEXT);
    emit attempt_started();
    // The screen's results go with it: none after dispose_view().
    kiosk_.capture<QImage>(
        image_,
        [](const CaptureOutcome& outcome) {
            // The server's picture is decoded on the attempt's worker.
            if (outcome.report && outcome.thumbnail && !outcome.thumbnail->empty())
                return prepare_photo(*outcome.thumbnail);
            return QImage();
        },
        [this, alive = receiver_.token()](CaptureOutcome outcome, const QImage& photo) {
            if (*alive)
                capture_finished(std::move(outcome), photo);
        });
    return true;
}

void CameraPreviewPanel::capture_finished(CaptureOutcome outcome, const QImage& photo) {
    // Said in the language the screens are in, as the card shows it.
    const std::string spoken = spoken_verdict(
        outcome, [](const std::string& text) { return translated(text).toStdString(); });
    if (!spoken.empty()) {
        if (speech_options_.on_verdict_text)
            speech_options_.on_verdict_text(spoken);
        if (speaker_)
            speaker_->say(spoken, current_language());
    }
    // A touchless punch that went through (or is kept): its person may go.
    touchless_done_ = touchless_attempt_ && (outcome.report || outcome.kept_time);
    // One that may have been recorded (set aside for the operator) is never
    // tried again by itself: that could make a second punch.
    if (touchless_attempt_)
        guidance_->attempt_ended(touchless_done_ ||
                                 outcome.result == AttemptResult::may_have_been_recorded);
    if (outcome.report) {
        emit event_recorded(*outcome.report, outcome.thumbnail, photo);
    } else if (outcome.kept_time) {
        emit punch_kept(QString::fromStdString(*outcome.kept_time), outcome.kept_in_memory);
    } else if (outcome.message) {
        notification_str_->set(*outcome.message);
    }
    log_attempt_timings(outcome);
    emit attempt_finished(outcome.result, std::chrono::steady_clock::now() - attempt_started_);
    touchless_attempt_ = false;
    capture_button_state_->set(false);
}

}  // namespace kestro
