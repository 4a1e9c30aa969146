#include "ui/panels/main_panel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <functional>

#include "core/camera/frame.h"
#include "core/state/kiosk_status.h"
#include "core/util/thread_name.h"
#include "core/util/version.h"
#include "ui/accessibility.h"
#include "ui/i18n/languages.h"
#include "ui/panels/camera_view.h"
#include "ui/panels/capture_keys.h"
#include "ui/panels/footer.h"
#include "ui/panels/header.h"
#include "ui/style/palette.h"
#include "ui/style/style.h"
#include "ui/watchdog.h"
#include "ui/widgets/announcer.h"
#include "ui/widgets/plain_label.h"
#include "ui/widgets/preview_view.h"
#include "ui/widgets/progress_button.h"

namespace kestro {

namespace {

// The Capture bar's height and a gap: what a card leaves free at the bottom.
constexpr int CAPTURE_BAR_CLEARANCE = 76 + 10;

QLabel* caption(QWidget* parent, const QString& text) {
    auto* label = new PlainLabel(parent);
    set_heading_text(label, text);
    QFont font = style::font(16);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    label->setStyleSheet(style::boxed_label(palette::BLACK_80, palette::BLACK_05, 5, 4, 10));
    return label;
}

}  // namespace

MainPanel::MainPanel(QWidget* window, KioskController& kiosk, MainPanelOptions options)
    : QFrame(window), kiosk_(kiosk) {
    setObjectName("MainPanel");
    setStyleSheet(style::background("MainPanel", palette::BLACK_20));

    // What the kiosk's attendance reports comes on the UI thread, and stops
    // with dispose_view().
    AttendanceNews& news = kiosk_.attendance_news();
    news_.push_back(news.settings_changed.connect([this] { update_settings_callback(); }));
    news_.push_back(news.punches_changed.connect([this](const PunchCounts& counts) {
        footer_panel_->set_punches(counts);
        report_status();
    }));
    // Its person has gone: into the events, no card.
    news_.push_back(news.punch_sent.connect(
        [this](const EventReport& report, const std::shared_ptr<const Bytes>& bytes) {
            if (!bytes || bytes->empty()) {
                add_event(report, std::nullopt, std::nullopt);
                return;
            }
            // Its photo is decoded on a worker, as a capture's is.
            kiosk_.runtime().run_then_on_ui(
                "photo", receiver_.token(), [bytes] { return prepare_photo(*bytes); },
                [this, report, bytes](const QImage& photo) { add_event(report, *bytes, photo); });
        }));
    // A clock far off the server's is shown until a reading is back near it.
    news_.push_back(news.clock_read.connect([this] {
        footer_panel_->set_clock_offset(kiosk_.shown_clock_offset());
        header_panel_->set_clock_offset(kiosk_.shown_clock_offset());
        report_status();
    }));
    kiosk_.start_attendance();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_panel_ = new HeaderPanel(this, kiosk_);
    connect(header_panel_, &HeaderPanel::re_register_pressed, this,
            &MainPanel::re_register_requested);
    column->addWidget(header_panel_);
    middle_ = new QHBoxLayout;
    middle_->setContentsMargins(10, 10, 10, 10);
    middle_->setSpacing(20);
    column->addLayout(middle_, 1);
    // Between the camera and the footer: never over the picture or Capture.
    if (options.notice) {
        notice_strip_ = new NoticeStrip(this, std::move(*options.notice));
        column->addWidget(notice_strip_);
    }
    // The footer starts as these do (network up, server not yet answered)
    // and follows their every set.
    footer_panel_ = new FooterPanel(this, kiosk_, QString::fromLatin1(APP_VERSION));
    footer_network_observer_ =
        kiosk_.network().observe([this](bool online) { footer_panel_->update_network(online); });
    footer_server_observer_ = kiosk_.server_connection().observe(
        [this](bool online) { footer_panel_->update_server_status(online); });
    column->addWidget(footer_panel_);
    // What the footer says is what the service manager's status says.
    connect(footer_panel_, &FooterPanel::redrawn, this, &MainPanel::report_status);

    camera_frame_ = new QWidget(this);
    camera_frame_->setObjectName("CameraFrame");
    camera_frame_->setAttribute(Qt::WA_StyledBackground);
    camera_frame_->setStyleSheet(
        QString("#CameraFrame { background-color: %1; border-radius: 5px; }")
            .arg(palette::BLACK_10));
    camera_column_ = new QVBoxLayout(camera_frame_);
    camera_column_->setContentsMargins(0, 0, 0, 0);
    camera_column_->setSpacing(0);
    camera_caption_ = caption(camera_frame_, {});
    keep_translated(camera_caption_, [this] {
        camera_caption_->setText(tr("STAY FACE CAMERA"));
        place_camera_caption();
    });
    camera_column_->addWidget(camera_caption_);
    camera_frame_->installEventFilter(this);
    camera_view_ = new CameraPreviewPanel(camera_frame_, kiosk_, options.camera,
                                          std::move(options.guidance), std::move(options.speech));
    connect(camera_view_, &CameraPreviewPanel::event_recorded, this, &MainPanel::event_callback);
    connect(camera_view_, &CameraPreviewPanel::punch_kept, this, &MainPanel::punch_kept);
    connect(camera_view_, &CameraPreviewPanel::camera_status_changed, this,
            &MainPanel::report_status);
    // The footer says what the last call found, not only what the last
    // heartbeat did.
    footer_panel_->set_clock_offset(kiosk_.shown_clock_offset());
    header_panel_->set_clock_offset(kiosk_.shown_clock_offset());
    focus_after_attempt_ = std::make_unique<UiTimer>(
        kiosk_.runtime().ui(), std::chrono::milliseconds(0), [this] { focus_capture(); });
    connect(camera_view_, &CameraPreviewPanel::attempt_finished, this, [this] {
        // The verdict is shown in the chosen language; the next person finds
        // the default one, and Capture. Once the attempt's end has enabled
        // Capture again.
        default_language_again();
        focus_after_attempt_->start();
    });
    // A person may choose their language; it lasts for one verdict, or
    // until nobody has pressed anything for a while.
    header_panel_->set_languages(options.languages);
    if (!options.languages.empty()) {
        language_timer_ = std::make_unique<UiTimer>(kiosk_.runtime().ui(), options.language_timeout,
                                                    [this] { default_language_again(); });
        connect(header_panel_, &HeaderPanel::language_requested, this, &MainPanel::choose_language);
        connect(camera_view_, &CameraPreviewPanel::attempt_started, this, [this] {
            if (language_timer_->active())
                language_timer_->start();
        });
    }
    camera_column_->addWidget(camera_view_, 1);
    // The next person's attempt takes the last person's card away.
    connect(camera_view_, &CameraPreviewPanel::attempt_started, this, [this] { dismiss_cards(); });
    // Space and Enter (a keypad, or a push-button wired as a keyboard) press
    // Capture, under the same rules as the button. One press is one attempt:
    // a held key's auto-repeat starts none, so a new attempt by key needs
    // the key released first.
    auto* keys = new CaptureKeys(this, camera_view_->capture_button()->button());
    connect(keys, &CaptureKeys::capture_pressed, this, [this] { camera_view_->capture_image(); });
    middle_->addWidget(camera_frame_, 1);
    verdict_announcer_ = new Announcer(this, kiosk_.runtime().ui());
    focus_home_timer_ = std::make_unique<UiTimer>(kiosk_.runtime().ui(), options.focus_home_after,
                                                  [this] { focus_capture(); });
    qApp->installEventFilter(this);
    update_ui();
}

MainPanel::~MainPanel() {
    dispose_view();
}

void MainPanel::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // Capture holds the keyboard focus, not the first button in the tab
    // order (Re-Register): Space and Enter capture from the start.
    if (!event->spontaneous()) {
        camera_view_->capture_button()->button()->setFocus(Qt::OtherFocusReason);
        focus_home_timer_->start();
    }
}

QString MainPanel::verdict_said() const {
    return verdict_announcer_->said();
}

void MainPanel::focus_capture() {
    if (!active_ || !isVisible())
        return;
    focus_home_timer_->start();
    // The question's own buttons keep the keyboard while it is open.
    if (QApplication::activeModalWidget() != nullptr ||
        QApplication::activePopupWidget() != nullptr)
        return;
    QWidget* capture = camera_view_->capture_button()->button();
    // A disabled Capture (an attempt under way) takes the focus back itself
    // when it is enabled again.
    if (capture->isEnabled() && QApplication::focusWidget() != capture)
        capture->setFocus(Qt::OtherFocusReason);
}

void MainPanel::place_camera_caption() {
    if (camera_frame_ == nullptr || camera_view_ == nullptr)
        return;
    // A camera picture that fills the frame's height leaves bands at its
    // sides on a wide screen: the caption goes into the left band, at the
    // top, and the picture takes the caption's row too. Where it does not
    // fit there it keeps its row above the picture. The band is measured
    // for the picture as the whole frame would show it; until the first
    // picture, as a 1280x720 camera's (the narrower 4:3 ones leave wider
    // bands).
    const QSize frame = camera_frame_->size();
    const PreviewView* preview = camera_view_->preview();
    const QSize camera = preview->has_image() ? preview->camera_size() : QSize(1280, 720);
    const double ratio = camera_frame_->devicePixelRatioF();
    const cv::Size shown = preview_size(
        cv::Size(static_cast<int>(frame.width() * ratio), static_cast<int>(frame.height() * ratio)),
        cv::Size(camera.width(), camera.height()));
    const int band = static_cast<int>((frame.width() - shown.width / ratio) / 2);
    // In the band it may wrap between words: its longest word must fit.
    const QFontMetrics metrics(camera_caption_->font());
    const QString text = camera_caption_->text();
    int longest = 0;
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts))
        longest = std::max(longest, metrics.horizontalAdvance(word));
    camera_caption_->setWordWrap(false);
    const int padding = camera_caption_->sizeHint().width() - metrics.horizontalAdvance(text);
    const bool beside = band >= longest + padding + style::px(4);
    if (beside != caption_beside_) {
        caption_beside_ = beside;
        if (beside) {
            camera_column_->removeWidget(camera_caption_);
        } else {
            camera_column_->insertWidget(0, camera_caption_);
        }
    }
    camera_caption_->setWordWrap(caption_beside_);
    if (caption_beside_) {
        camera_caption_->setGeometry(0, 0, band, camera_caption_->heightForWidth(band));
        camera_caption_->raise();
    }
}

bool MainPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == camera_frame_ && event->type() == QEvent::Resize)
        place_camera_caption();
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
            if (active_ && watched->isWidgetType() &&
                static_cast<QWidget*>(watched)->window() == window())
                focus_home_timer_->start();
            break;
        default:
            break;
    }
    return QFrame::eventFilter(watched, event);
}

void MainPanel::report_status() {
    if (!active_ || footer_panel_ == nullptr || camera_view_ == nullptr)
        return;
    const FooterState footer = footer_panel_->state();
    notify_status(status_line({.registered = true,
                               .server_online = footer.network && footer.server,
                               .serves = footer.assignee.toStdString(),
                               .camera_ok = camera_view_->camera_enable().get() &&
                                            camera_view_->camera_device().is_camera_available(),
                               .waiting = footer.waiting,
                               .unconfirmed = footer.unconfirmed,
                               .refused = footer.refused,
                               .clock_offset = kiosk_.clock_offset()}));
}

void MainPanel::choose_language(const QString& code) {
    if (!use_language(code.toStdString()))
        return;
    if (current_language() == default_language())
        language_timer_->stop();
    else
        language_timer_->start();
    // What the person does next is Capture.
    focus_capture();
}

void MainPanel::default_language_again() {
    if (language_timer_ == nullptr)
        return;
    language_timer_->stop();
    if (current_language() != default_language())
        use_language(default_language());
    // Whoever chose it has gone: the language button does not keep the
    // keyboard for the next person's Space.
    focus_capture();
}

void MainPanel::update_ui() {
    footer_panel_->update_ui();
    const bool show_list = kiosk_.shows_activity_list();
    if (show_list && attendance_view_ == nullptr) {
        attendance_view_ = new QWidget(this);
        attendance_view_->setObjectName("AttendanceView");
        attendance_view_->setAttribute(Qt::WA_StyledBackground);
        attendance_view_->setStyleSheet(
            QString("#AttendanceView { background-color: %1; border-radius: 5px; }")
                .arg(palette::BLACK_10));
        auto* list_column = new QVBoxLayout(attendance_view_);
        list_column->setContentsMargins(0, 0, 0, 0);
        list_column->setSpacing(0);
        auto* list_caption = caption(attendance_view_, {});
        list_column->addWidget(list_caption);
        attendance_panel_ = new AttendancePanel(attendance_view_, event_reports_, photos_);
        list_column->addWidget(attendance_panel_, 1);
        // The list is named by its caption for a screen reader that Tabs in.
        keep_translated(list_caption, [list_caption, list = attendance_panel_->list()] {
            list_caption->setText(tr("RECENT EMPLOYEE ACTIVITY"));
            list->setAccessibleName(list_caption->text());
        });
        middle_->insertWidget(0, attendance_view_, 0);
    } else if (!show_list && attendance_view_ != nullptr) {
        middle_->removeWidget(attendance_view_);
        attendance_view_->hide();
        attendance_view_->deleteLater();
        attendance_view_ = nullptr;
        attendance_panel_ = nullptr;
    }
}

// Settings that arrive after dispose_view are ignored, as the camera view has been shut down by
// then.
void MainPanel::update_settings_callback() {
    if (!active_)
        return;
    update_ui();
    camera_view_->update_peripheral_status();
}

// Takes the bytes over and returns the shared copy; a missing or empty picture gives null and is
// not stored.
Thumbnail MainPanel::intern(std::optional<Bytes> image) {
    if (!image || image->empty())
        return nullptr;
    // One copy per distinct picture, however many events show it.
    const std::size_t hash = std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(image->data()), image->size()));
    const auto [first, last] = thumbnails_.equal_range(hash);
    // Different pictures can have the same hash, so the bytes decide.
    for (auto it = first; it != last; ++it) {
        if (*it->second == *image)
            return it->second;
    }
    // Moved only now, because the hash and the comparison above still read the bytes.
    auto shared = std::make_shared<const Bytes>(std::move(*image));
    thumbnails_.emplace(hash, shared);
    return shared;
}

void MainPanel::event_callback(const EventReport& event_report, std::optional<Bytes> image,
                               const QImage& photo) {
    add_event(event_report, std::move(image), photo);
    if (attendance_panel_ != nullptr) {
        // No card: the new row of the list is not read out by itself, so the
        // verdict is said as the card would say it.
        if (const auto card = make_card(event_report, event_reports_->back().second, *photos_)) {
            verdict_announcer_->say(card->event_text + ", " + card->name_line + ", " +
                                    card->time_line);
            camera_view_->hold_announcements();
        }
        return;
    }
    spdlog::info("Callback thread {}", current_thread_name());
    if (const auto card = make_card(event_report, event_reports_->back().second, *photos_))
        show_card(*card, palette::BLACK_40);
}

void MainPanel::add_event(const EventReport& event_report, std::optional<Bytes> image,
                          const std::optional<QImage>& photo) {
    Thumbnail thumbnail = intern(std::move(image));
    // Kept also when it is no picture, so the list never decodes it again.
    if (thumbnail && photo)
        photos_->adopt(thumbnail, *photo);
    event_reports_->emplace_back(event_report, std::move(thumbnail));
    if (attendance_panel_ != nullptr)
        attendance_panel_->update_view();
}

void MainPanel::punch_kept(const QString& time, bool in_memory) {
    // Without a photo the card gets an empty picture.
    const auto photo = photos_->photo(nullptr);
    QString shown = time;
    shown.replace(' ', ", ");  // as the result cards write a time
    show_card(Card{translated(PUNCH_SAVED_TEXT), QColor(palette::PUNCH_KEPT_COLOR),
                   translated(in_memory ? PUNCH_IN_MEMORY_TEXT : PUNCH_NOT_CONFIRMED_TEXT), shown,
                   photo.value_or(QPixmap())},
              palette::PUNCH_KEPT_COLOR);
}

void MainPanel::show_card(const Card& card, const char* border_color) {
    const auto timeout = kiosk_.card_timeout();
    auto* view = new ResultView(camera_frame_, card);
    view->setStyleSheet(QString("#ResultView { background-color: %1; border-radius: 10px;"
                                " border: 1px solid %2; }")
                            .arg(palette::BLACK_05, border_color));
    view->fit(style::px(420), camera_frame_->width() - style::px(20));
    view->move(card_place(view->size()));
    view->show();
    view->raise();
    // The card is read out as it shows: the guidance line waits its turn.
    camera_view_->hold_announcements();
    view->remove_after(kiosk_.runtime().ui(), timeout);
}

QPoint MainPanel::card_place(QSize card) const {
    const QRect frame = camera_frame_->rect();
    // Never over the Capture bar at the bottom.
    const int lowest = frame.height() - style::px(CAPTURE_BAR_CLEARANCE) - card.height();
    const int margin = style::px(10);
    // Never over the panel's caption either: below it when it lies above the
    // picture; clear of it when it lies in the band beside the picture.
    const QRect caption = camera_caption_->geometry();
    const int highest = caption_beside_ ? 0 : caption.bottom() + 1;
    const auto clear_of_caption = [&](QPoint place) {
        if (!caption_beside_ || !QRect(place, card).intersects(caption))
            return place;
        if (caption.bottom() + 1 + margin <= lowest)
            return QPoint(place.x(), std::max(place.y(), caption.bottom() + 1 + margin));
        return QPoint(std::max(place.x(), caption.right() + 1 + margin), place.y());
    };
    const QPoint centred((frame.width() - card.width()) / 2,
                         std::max(highest, std::min((frame.height() - card.height()) / 2, lowest)));
    // Beside the face outline, else below it, where there is room: the
    // person still sees their face and the card together.
    const PreviewView* preview = camera_view_->preview();
    const auto outline = preview->outline_rect();
    if (!outline || !preview->isVisible())
        return clear_of_caption(centred);
    const QRect face =
        outline->toAlignedRect().translated(preview->mapTo(camera_frame_, QPoint(0, 0)));
    const int y_beside = std::clamp(face.center().y() - card.height() / 2, highest + margin,
                                    std::max(highest + margin, lowest));
    if (face.left() - margin - card.width() >= margin)
        return clear_of_caption({face.left() - margin - card.width(), y_beside});
    if (face.right() + margin + card.width() <= frame.width() - margin)
        return clear_of_caption({face.right() + margin, y_beside});
    if (face.bottom() + margin <= lowest)
        return clear_of_caption({centred.x(), face.bottom() + margin});
    return clear_of_caption(centred);
}

void MainPanel::dismiss_cards() {
    for (ResultView* card :
         camera_frame_->findChildren<ResultView*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Hidden at once, since the deletion waits for the event loop and the old card would
        // otherwise still cover the picture.
        card->hide();
        card->deleteLater();
    }
}

void MainPanel::dispose_view() {
    if (!active_)
        return;
    active_ = false;
    qApp->removeEventFilter(this);
    focus_home_timer_->stop();
    focus_after_attempt_->stop();
    receiver_.dispose();
    news_.clear();
    header_panel_->dispose_view();
    camera_view_->dispose_view();
    kiosk_.stop_attendance();
}

}  // namespace kestro
