#include "ui/panels/camera_view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>

#include <spdlog/spdlog.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <iostream>
#include <sstream>
#include <thread>
#include <utility>

#include "ui/widgets/progress_button.h"
#include "ui/widgets/toast.h"
#include "util/base64.h"
#include "util/preference.h"

namespace kestro {

namespace {

constexpr const char* NOT_REGISTERED_MESSAGE =
    "Device not registered! Please contact administrator.";
constexpr const char* CANNOT_CONNECT_MESSAGE = "Cannot connect ot server!";
constexpr int CAPTURE_BAR_HEIGHT = 76;

const std::pair<const char*, const char*> STATUS_MESSAGES[] = {
    {"PERIPHERAL_NOT_AVAILABLE", "Peripheral not ready!"},
    {"NO_MATCH_FOUND", "User not found!"},
    {"UNKNOWN_ERROR", "Failed to record the event!"},
    {"SOCKET_TIMEOUT", "Cannot connect to service! Please contact administrator."},
    {"UNSUPPORTED_MODALITY", "Modality not supported!"},
    {"DEVICE_NOT_REGISTERED", "Device not registered! Please contact administrator."},
    {"INVALID_CLIENT_TIME", "Time difference detected! Check device time settings."},
    {"NO_TEMPLATES_AVAILABLE", "No templates enrolled!"},
    {"TASK_NOT_AVAILABLE", "No shifts available! Please contact administrator."},
    {"TASK_RESTRICTED", "Attendance time is restricted!"},
    {"ATTENDANCE_NOT_ALLOWED", "User not allowed to use this device!"},
    {"CUSTOMER_BLOCKED", "Customer blocked!"},
    {"LOCATION_RESTRICTED", "Location restricted!"},
    {"FAILED_TO_EXTRACT", nullptr},
    {"MATCHING_SERVER_ERROR", "Licensing issues in server! Please contact administrator"},
    {"ALREADY_CHECKIN", "Already checked in"},
    {"ALREADY_CHECKOUT", "Already checked out!"},
    {"DEVICE_NOT_AVAILABLE", "Device blocked! Please contact administrator."},
    {"IS_ON_RESTRICTED_LEAVE", "User not allowed to Checkin while on Restricted Leave!"},
    {"MULTIPLE_MATCHING", "Matching with multiple users. Please contact administrator"},
    {"SPOOF_DETECTED", "Liveness failed!"},
};

const std::pair<const char*, const char*> ERROR_EVENT_MESSAGES[] = {
    {"SPOOF_DETECTED", "Liveness failed!"},
    {"MASK_DETECTED", "Identify with mask is not enabled!"},
    {"BAD_OBJECT", "Failed to identify! Try again."},
    {"BAD_DYNAMIC_RANGE", "Failed to identify! Try again."},
    {"BAD_EXPOSURE", "Failed to identify! Try again."},
    {"BAD_SHARPNESS", "Failed to identify! Try again."},
    {"TOO_NOISY", "Failed to identify! Try again."},
    {"BAD_CONTRAST", "Failed to identify! Try again."},
    {"OCCLUSION", "Failed to identify! Try again."},
    {"BAD_POSE", "Failed to identify! Try again."},
    {"BAD_LIGHTING", "Failed to identify! Try with different lighting."},
    {"OBJECT_NOT_FOUND", "No faces found! Try again."},
    {"BIOMETRIC_MATCHER_ERROR", "License issues in server! Please contact administrator."},
};

}  // namespace

std::optional<QSizeF> fit_preview_size(double panel_width, double panel_height, double image_width,
                                       double image_height) {
    if (panel_width <= 0 || panel_height <= 0 || image_width <= 0 || image_height <= 0) {
        return std::nullopt;
    }
    const double panel_ratio = panel_width / panel_height;
    const double image_ratio = image_width / image_height;
    if (image_ratio > panel_ratio)
        return QSizeF(panel_width, panel_width / image_ratio);
    return QSizeF(panel_height * image_ratio, panel_height);
}

std::string capture_failure_message(const Json& status_code,
                                    const std::optional<EventReport>& report) {
    for (const auto& [code, message] : STATUS_MESSAGES) {
        if (status_code != code)
            continue;
        if (message != nullptr)
            return message;
        // FAILED_TO_EXTRACT: the reason of the unidentified event decides.
        if (report && report->unidentifiedEventlogView) {
            const Json& type = report->unidentifiedEventlogView->errorEventType;
            for (const auto& [event_type, event_message] : ERROR_EVENT_MESSAGES) {
                if (type == event_type)
                    return event_message;
            }
        }
        return "Failed to identify! Capture with enough lighting.";
    }
    return "Failed";
}

PreviewView::PreviewView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void PreviewView::show_frame(Frame frame, QSizeF size) {
    frame_ = std::move(frame);
    size_ = size;
    update();
}

void PreviewView::clear() {
    if (!frame_)
        return;
    frame_.reset();
    size_ = {};
    update();
}

void PreviewView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!frame_ || frame_->empty())
        return;
    // Wraps the frame's pixels (alpha is always opaque) and scales them once,
    // while painting: no intermediate copy on the UI thread.
    const QImage image(frame_->data, frame_->cols, frame_->rows,
                       static_cast<qsizetype>(frame_->step), QImage::Format_RGBX8888);
    const QRectF target((width() - size_.width()) / 2.0, (height() - size_.height()) / 2.0,
                        size_.width(), size_.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}

CameraPreviewPanel::CameraPreviewPanel(QWidget* parent, Session& session, DataService& dataservice,
                                       EventCallback event_callback, CameraOptions camera_options)
    : QWidget(parent),
      session_(session),
      dataservice_(dataservice),
      event_callback_(std::move(event_callback)),
      camera_enable_(std::make_shared<ObservableBool>(true)),
      preview_label_var_(std::make_shared<ObservableText>("")),
      notification_str_(std::make_shared<ObservableText>("")),
      capture_button_state_(std::make_shared<ObservableBool>(false)) {
    setObjectName("CameraPreviewPanel");
    setAttribute(Qt::WA_StyledBackground);
    canvas_width_ = width();
    canvas_height_ = height();

    preview_ = new PreviewView(this);
    preview_label_ = new QLabel(preview_);
    preview_label_->setAlignment(Qt::AlignCenter);
    QFont label_font(preference::FONT);
    label_font.setPointSize(18);
    preview_label_->setFont(label_font);
    preview_label_->setStyleSheet(QString("color: %1;").arg(preference::BLACK_80));
    preview_label_observer_ = preview_label_var_->observe(
        [this](const std::string& text) { preview_label_->setText(QString::fromStdString(text)); });

    ToastStyle toast_style;
    toast_style.relative_y = 0.7;
    toast_style.padding_x = 60;
    toast_style.padding_y = 10;
    toast_style.corner_radius = 0;
    toast_style.font_size = 20;
    toast_style.text_color = "white";
    toast_style.background = preference::RESULT_VIEW_CHECKOUT_BACKGROUND_COLOR;
    notification_box_ = new Toast(this, notification_str_, toast_style);

    capture_button_frame_ = new QWidget(this);
    capture_button_frame_->setObjectName("CaptureBar");
    capture_button_frame_->setAttribute(Qt::WA_StyledBackground);
    capture_button_frame_->setStyleSheet(
        QString("#CaptureBar { background-color: %1; }").arg(preference::BLACK_10));
    auto* bar_layout = new QHBoxLayout(capture_button_frame_);
    bar_layout->setContentsMargins(0, 5, 0, 5);
    ProgressButton::Look look;
    look.image = QIcon(QString::fromStdString(app_paths().RESOURCE_DIR + "/capture.png"));
    look.image_size = QSize(50, 50);
    QFont button_font(preference::FONT);
    button_font.setPointSize(15);
    button_font.setBold(true);
    look.font = button_font;
    look.corner_radius = 100;
    look.border_width = 3;
    look.border_spacing = 5;
    capture_button_ = new ProgressButton(
        capture_button_frame_, "Capture", [this] { capture_image(); }, capture_button_state_, look);
    bar_layout->addStretch();
    bar_layout->addWidget(capture_button_);
    bar_layout->addStretch();
    notification_box_->raise();

    camera_device_ = std::make_unique<CameraDevice>(
        camera_enable_, [this](const Frame& frame) { update_camera_image(frame); }, 20, true,
        std::move(camera_options));
    // Reports may come from the camera's own threads, and after this panel is
    // gone: they are taken to the UI thread and dropped there if so.
    QPointer<CameraPreviewPanel> guard(this);
    camera_device_->set_camera_status_callback([guard](bool available) {
        const auto dispatcher = ui_dispatcher();
        const auto deliver = [guard, available] {
            if (guard && !guard->disposed_)
                guard->update_device_status_callback(available);
        };
        if (!dispatcher) {
            deliver();
        } else if (dispatcher->on_ui_thread()) {
            deliver();
        } else {
            dispatcher->post(deliver);
        }
    });
    spdlog::info("{}x{}", width(), height());
}

CameraPreviewPanel::~CameraPreviewPanel() {
    dispose_view();
    capture_worker_.join();
    preview_label_var_->unobserve(preview_label_observer_);
}

void CameraPreviewPanel::resizeEvent(QResizeEvent* event) {
    canvas_width_ = event->size().width();
    canvas_height_ = event->size().height();
    layout_children();
    if (image_)
        update_camera_image(image_);
}

void CameraPreviewPanel::layout_children() {
    preview_->setGeometry(0, 0, width(), height());
    preview_label_->setGeometry(0, 0, width(), height());
    capture_button_frame_->setGeometry(0, height() - CAPTURE_BAR_HEIGHT, width(),
                                       CAPTURE_BAR_HEIGHT);
}

void CameraPreviewPanel::update_camera_image(const Frame& frame) {
    image_ = frame;
    if (!camera_enable_->get()) {
        spdlog::warn("Frame received from camera, but camera is disabled!");
        preview_->clear();
        return;
    }
    if (frame) {
        if (const auto size =
                fit_preview_size(canvas_width_, canvas_height_, frame->cols, frame->rows)) {
            preview_->show_frame(frame, *size);
            if (!preview_label_var_->get().empty())
                preview_label_var_->set("");
            return;
        }
    }
    preview_->clear();
}

void CameraPreviewPanel::update_device_status_callback(bool available) {
    session_.update_peripheral_connectivity_status("FACE", available);
    update_camera_preview_description();
}

void CameraPreviewPanel::update_camera_preview_description() {
    if (!camera_enable_->get()) {
        preview_label_var_->set("Camera Disabled!");
    } else if (!camera_device_->is_camera_available()) {
        preview_label_var_->set("Camera not available!");
    } else {
        preview_label_var_->set("");
    }
}

void CameraPreviewPanel::update_peripheral_status() {
    const bool enabled = session_.get_peripheral_enabled("FACE");
    if (enabled != camera_enable_->get())
        camera_enable_->set(enabled);
}

void CameraPreviewPanel::dispose_view() {
    if (disposed_)
        return;
    disposed_ = true;
    spdlog::info("Set active False");
    camera_device_->stop();
    spdlog::info("CameraPreviewPanel dispose");
}

void CameraPreviewPanel::capture_image() {
    if (!image_ || capture_button_state_->get())
        return;
    capture_button_state_->set(true);
    // The guard is made here, on the UI thread, and only read by the worker's posted call.
    capture_worker_.start("capture",
                          [this, frame = image_, guard = QPointer<CameraPreviewPanel>(this)] {
                              capture_image_thread(frame, guard);
                          });
}

void CameraPreviewPanel::capture_image_thread(Frame frame, QPointer<CameraPreviewPanel> guard) {
    std::ostringstream id;
    id << std::this_thread::get_id();
    spdlog::info("Capture Image thread {}", id.str());
    try {
        cv::Mat bgr;
        cv::cvtColor(*frame, bgr, cv::COLOR_RGBA2BGR);
        std::vector<std::uint8_t> jpeg;
        if (!cv::imencode(".jpg", bgr, jpeg, {cv::IMWRITE_JPEG_QUALITY, 98})) {
            throw std::runtime_error("JPEG encoding failed");
        }
        const auto response = dataservice_.register_event(jpeg, "FACE");
        if (response.success()) {
            if (!response.returnValue || !response.returnValue->eventlog ||
                !response.returnValue->eventlog->person) {
                throw std::runtime_error("event report without event log or person");
            }
            const Person& person = *response.returnValue->eventlog->person;
            auto [retry, thumbnail] = session_.get_person_thumbnail(person);
            if (retry) {
                const auto reply = dataservice_.get_person_thumbnail(display_text(person.systemId));
                if (reply.success() && reply.returnValue.is_string() &&
                    !reply.returnValue.get_ref<const std::string&>().empty()) {
                    auto decoded = base64_decode(reply.returnValue.get_ref<const std::string&>());
                    if (!decoded)
                        throw std::runtime_error("thumbnail is not valid Base64");
                    thumbnail = std::move(decoded);
                    session_.update_person_thumbnail(person, *thumbnail);
                }
            }
            if (auto dispatcher = ui_dispatcher()) {
                dispatcher->post([guard, report = *response.returnValue, thumbnail] {
                    if (guard && guard->event_callback_)
                        guard->event_callback_(report, thumbnail);
                });
            }
        } else {
            std::cout << display_text(response.statusCode) << std::endl;
            notification_str_->set(
                capture_failure_message(response.statusCode, response.returnValue));
        }
    } catch (const DeviceNotRegistered&) {
        notification_str_->set(NOT_REGISTERED_MESSAGE);
    } catch (const CannotConnectServer&) {
        notification_str_->set(CANNOT_CONNECT_MESSAGE);
    } catch (const std::exception& e) {
        std::cerr << "Capture failed: " << e.what() << std::endl;
    }
    capture_button_state_->set(false);
}

}  // namespace kestro
