#include "ui/qr_scanner.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/camera/qr_decoder.h"
#include "core/threading/runtime.h"
#include "core/util/utf8.h"
#include "ui/accessibility.h"
#include "ui/confirm_dialog.h"
#include "ui/style/palette.h"
#include "ui/style/style.h"
#include "ui/widgets/plain_label.h"
#include "ui/widgets/preview_view.h"

namespace kestro {

// Shared with the decoding thread, which never holds up the exit.
struct QRCodePopup::ScanState {
    std::atomic<bool> active = true;
    std::mutex mutex;
    std::condition_variable new_frame;
    Frame image;
    std::uint64_t frame_number = 0;
    explicit ScanState(std::shared_ptr<UiDispatcher> dispatcher)
        : ui(std::move(dispatcher)), camera_enable(std::make_shared<ObservableBool>(true, ui)) {}

    // Kept here, not the runtime: the decoding thread may outlive it.
    std::shared_ptr<UiDispatcher> ui;
    std::shared_ptr<ObservableBool> camera_enable;
    std::unique_ptr<CameraDevice> camera_device;
    QPointer<QRCodePopup> window;

    // The one switch from active to inactive: true for whoever made it.
    bool deactivate() {
        bool expected = true;
        // If a close and a successful read happen together, the exchange succeeds for one of them
        // and the other gets false. A repeated call changes nothing.
        return active.compare_exchange_strong(expected, false);
    }
};

QRCodePopup::QRCodePopup(QWidget* parent, Runtime& runtime, CameraOptions camera_options,
                         const QWidget* below)
    : QWidget(parent, Qt::Window), state_(std::make_shared<ScanState>(runtime.ui())) {
    setObjectName("QRCodePopup");
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_StyledBackground);
    // Edged, so that it stands out from the screen under it.
    setStyleSheet(QString("#QRCodePopup { background-color: %1; border: 1px solid %2; }")
                      .arg(palette::GRADIENT_1_COLOR_1, palette::BLACK_50));
    resize(style::px(600), style::px(400));
    setWindowTitle(tr("QR Code Scanner"));
    title_ = new PlainLabel(this);
    set_heading_text(title_, windowTitle());
    title_->setFont(style::font(18, true));
    title_->setAlignment(Qt::AlignCenter);
    title_->setStyleSheet(QString("color: %1;").arg(palette::BLACK_100));
    instruction_ = new PlainLabel(tr(INSTRUCTION), this);
    instruction_->setFont(style::font(14));
    instruction_->setAlignment(Qt::AlignCenter);
    instruction_->setStyleSheet(QString("color: %1;").arg(palette::BLACK_90));
    close_button_ = new QPushButton(tr("Close"), this);
    close_button_->setFont(style::font(13));
    close_button_->setCursor(Qt::PointingHandCursor);
    close_button_->setStyleSheet(
        style::filled_button(palette::PRIMARY_DEFAULT, palette::PRIMARY_HOVER, 6, "4px 18px"));
    close_button_->setAutoDefault(true);
    connect(close_button_, &QPushButton::clicked, this, [this] { on_closing(); });
    // Escape closes it as its close request does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { on_closing(); });
    // Over the middle of the kiosk's window, also without a window manager
    // to place it.
    if (parent != nullptr) {
        const QRect over = parent->window()->geometry();
        move(over.center() - QPoint(width() / 2, height() / 2));
        if (below != nullptr) {
            const int margin = style::px(10);
            const int top = below->mapToGlobal(QPoint(0, below->height())).y() + margin;
            const int room = over.bottom() - margin - top;
            if (top > geometry().top()) {
                // Never taller than its design, nor than the room allows.
                resize(width(), std::min(height(), std::max(room, style::px(200))));
                move(over.center().x() - width() / 2, top);
            }
        }
    }
    state_->window = this;
    preview_ = new PreviewView(this);
    connect(preview_, &PreviewView::box_changed, this, [state = state_](QSize box) {
        if (state->camera_device)
            state->camera_device->set_preview_box(box.width(), box.height());
    });
    layout_children();
    state_->camera_device = std::make_unique<CameraDevice>(
        runtime, state_->camera_enable, [this](const Frame& frame) { update_camera_image(frame); },
        /*max_frame_rate=*/20, /*flip=*/false, std::move(camera_options));
    state_->camera_device->set_preview_box(preview_->device_box().width(),
                                           preview_->device_box().height());
    runtime.start_detached("qr-decode", [state = state_] { scan_qr_code(state); });
    show();
    // The keyboard goes to it (Escape closes it), also without a window
    // manager to move it there.
    raise();
    activateWindow();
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
    // The flag goes off before the notify, so that the woken thread finds it off and leaves its
    // loop. close() below sends a close event, which calls this method again from inside; the flag
    // is then already off.
    state_->deactivate();
    state_->camera_device->stop();
    state_->new_frame.notify_all();
    // Owner and keyboard state are read while the window is still open: once closed it is no
    // longer the active window, and its deletion is scheduled.
    QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    const bool had_keyboard = isActiveWindow();
    close();
    // The keyboard goes back to the kiosk's window.
    if (had_keyboard)
        return_keyboard_focus(owner);
}

void QRCodePopup::resizeEvent(QResizeEvent*) {
    layout_children();
}

void QRCodePopup::layout_children() {
    const int margin = style::px(10);
    int top = margin;
    for (QLabel* label : {title_, instruction_}) {
        const int height = label->sizeHint().height();
        label->setGeometry(margin, top, width() - 2 * margin, height);
        top += height + style::px(4);
    }
    const QSize button = close_button_->sizeHint();
    // The top edge of the button, which is placed from the bottom upwards; the preview gets what
    // is left between it and the labels.
    const int bottom = height() - margin - button.height();
    close_button_->setGeometry((width() - button.width()) / 2, bottom, button.width(),
                               button.height());
    // At scale 1 and a height of 400, with labels 30 and 24 high and a button of 28, top ends at
    // 72 and bottom is 362. The preview then starts at 76 and is 282 high, leaving 4 pixels above
    // the button.
    preview_->set_area(QRect(0, top + style::px(4), width(), bottom - top - 2 * style::px(4)));
}

void QRCodePopup::update_camera_image(const Frame& frame) {
    {
        // Held just for the handover. A newer frame replaces one not yet scanned, so a slow decode
        // skips frames instead of queueing them.
        std::lock_guard lock(state_->mutex);
        state_->image = frame;
        ++state_->frame_number;
    }
    state_->new_frame.notify_all();
    // An empty frame, one without preview data or one that comes after closing blanks the view.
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
        if (state->ui) {
            state->ui->post([state, text = *text] {
                // Closing only schedules its deletion: the signal still goes.
                if (QPointer<QRCodePopup> window = state->window) {
                    window->close();
                    emit window->code_read(text);
                }
            });
        }
        return;
    }
}

}  // namespace kestro
