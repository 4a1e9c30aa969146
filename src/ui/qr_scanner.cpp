#include "ui/qr_scanner.h"

#include <QCloseEvent>
#include <QPointer>
#include <QResizeEvent>

#include <spdlog/spdlog.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/camera/qr_decoder.h"
#include "core/threading/exit_threads.h"
#include "ui/style/palette.h"
#include "ui/style/style.h"
#include "ui/widgets/preview_view.h"

namespace kestro {

// Shared with the decoding thread, which never holds up the exit.
struct QRCodePopup::ScanState {
    std::atomic<bool> active = true;
    std::mutex mutex;
    std::condition_variable new_frame;
    Frame image;
    std::uint64_t frame_number = 0;
    std::shared_ptr<ObservableBool> camera_enable = std::make_shared<ObservableBool>(true);
    std::unique_ptr<CameraDevice> camera_device;
    Callback callback;
    QPointer<QRCodePopup> window;

    // The one switch from active to inactive: true for whoever made it.
    bool deactivate() {
        bool expected = true;
        return active.compare_exchange_strong(expected, false);
    }
};

QRCodePopup::QRCodePopup(QWidget* parent, Callback callback, CameraOptions camera_options)
    : QWidget(parent, Qt::Window), state_(std::make_shared<ScanState>()) {
    setObjectName("QRCodePopup");
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(style::background("QRCodePopup", palette::GRADIENT_1_COLOR_1));
    resize(600, 400);
    setWindowTitle("QR Code Scanner");
    state_->callback = std::move(callback);
    state_->window = this;
    preview_ = new PreviewView(this, [state = state_](QSize box) {
        if (state->camera_device)
            state->camera_device->set_preview_box(box.width(), box.height());
    });
    preview_->set_area(rect());
    state_->camera_device = std::make_unique<CameraDevice>(
        state_->camera_enable, [this](const Frame& frame) { update_camera_image(frame); },
        /*max_frame_rate=*/20, /*flip=*/false, std::move(camera_options));
    state_->camera_device->set_preview_box(preview_->device_box().width(),
                                           preview_->device_box().height());
    start_detached("qr-decode", [state = state_] { scan_qr_code(state); });
    show();
}

QRCodePopup::~QRCodePopup() {
    // Destroyed any other way than by its close request: ends as if closed.
    state_->deactivate();
    state_->camera_device->stop();
    state_->new_frame.notify_all();
}

bool QRCodePopup::active() const {
    return state_->active;
}

void QRCodePopup::closeEvent(QCloseEvent* event) {
    on_closing();
    event->accept();
}

void QRCodePopup::on_closing() {
    state_->deactivate();
    state_->camera_device->stop();
    state_->new_frame.notify_all();
    close();
}

void QRCodePopup::resizeEvent(QResizeEvent*) {
    preview_->set_area(rect());
}

void QRCodePopup::update_camera_image(const Frame& frame) {
    {
        std::lock_guard lock(state_->mutex);
        state_->image = frame;
        ++state_->frame_number;
    }
    state_->new_frame.notify_all();
    if (frame && state_->active && !frame->preview.empty()) {
        preview_->show_frame(frame);
        return;
    }
    preview_->clear();
}

void QRCodePopup::scan_qr_code(std::shared_ptr<ScanState> state) {
    std::uint64_t scanned = 0;
    while (state->active) {
        Frame frame;
        {
            // Each new frame is scanned once; no spinning over the same one.
            std::unique_lock lock(state->mutex);
            state->new_frame.wait_for(lock, std::chrono::milliseconds(200), [&] {
                return !state->active || state->frame_number != scanned;
            });
            if (state->frame_number == scanned)
                continue;
            scanned = state->frame_number;
            frame = state->image;
        }
        if (!frame)
            continue;
        const auto text = decode_first_symbol(frame->picture);
        if (!text)
            continue;
        if (!is_valid_utf8(*text)) {
            spdlog::warn("QR code is not UTF-8 text; scanning stopped");
            return;
        }
        if (!state->deactivate())
            return;  // the window was closed first
        state->camera_device->stop();
        if (auto dispatcher = ui_dispatcher()) {
            dispatcher->post([state, text = *text] {
                if (state->window)
                    state->window->close();
                if (state->callback)
                    state->callback(text);
            });
        }
        return;
    }
}

}  // namespace kestro
