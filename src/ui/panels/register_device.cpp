/*
 * Leads the operator through registering the kiosk: a token view, then a URL view, then an
 * exchange at the desk that ends in a toast or in the registered signal. token_ decides which view
 * update_ui builds, so token_chosen and back_press change the state first and call it afterwards.
 * start_registration turns a press away while an exchange runs, for an unusable address and during
 * the wait after wrong tokens. An exchange belongs to the panel and not to a view, so its answer
 * still counts after the view was swapped.
 */
#include "ui/panels/register_device.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

#include "core/config/app_paths.h"
#include "ui/accessibility.h"
#include "ui/i18n/languages.h"
#include "ui/panels/token_window.h"
#include "ui/panels/url_window.h"
#include "ui/style/palette.h"
#include "ui/style/style.h"
#include "ui/widgets/form_fields.h"
#include "ui/widgets/plain_label.h"
#include "ui/widgets/toast.h"

namespace kestro {

// QT_TRANSLATE_NOOP only marks a text for the translation catalogue and hands it back unchanged,
// so callers get the English source text.
QString registration_error_message(RegistrationError error) {
    switch (error) {
        case RegistrationError::invalid_url:
            return QT_TRANSLATE_NOOP("kestro::Messages", "Invalid URL!");
        case RegistrationError::timeout:
            return QT_TRANSLATE_NOOP("kestro::Messages", "Connection timeout!");
        case RegistrationError::cannot_connect:
            return QT_TRANSLATE_NOOP("kestro::Messages", "Cannot connect to server!");
        case RegistrationError::invalid_token:
            return QT_TRANSLATE_NOOP("kestro::Messages", "Invalid Token!");
        case RegistrationError::invalid_device:
            return QT_TRANSLATE_NOOP("kestro::Messages", "Invalid Device!");
        // Shares the general message after the switch. With no default case, the compiler can warn
        // when a new error is not handled here.
        case RegistrationError::failed:
            break;
    }
    return QT_TRANSLATE_NOOP("kestro::Messages", "Failed to register!");
}

RegisterDevicePanel::RegisterDevicePanel(QWidget* window, RegistrationDesk& desk,
                                         RegistrationScreenOptions options)
    : QFrame(window),
      desk_(desk),
      options_(std::move(options)),
      notification_str_(std::make_shared<ObservableText>("", desk.runtime().ui())),
      registering_(std::make_shared<ObservableBool>(false, desk.runtime().ui())) {
    setObjectName("RegisterDevicePanel");
    setStyleSheet(style::background("RegisterDevicePanel", palette::GRADIENT_1_COLOR_1));

    auto* outer = new QVBoxLayout(this);
    // This stretch and the one after the frame share the spare height, which keeps the form
    // centred.
    outer->addStretch();
    internal_frame_ = new QWidget(this);
    // The 30 makes up for the two side margins of 15 below, so the views get about FORM_WIDTH
    // design pixels.
    internal_frame_->setFixedWidth(style::px(FORM_WIDTH + 30));
    auto* column = new QVBoxLayout(internal_frame_);
    column->setContentsMargins(style::px(15), 0, style::px(15), 0);
    column->setSpacing(style::px(20));
    auto* title = new PlainLabel(internal_frame_);
    title->setObjectName("RegisterHeading");
    set_heading_text(title, tr("Register device"));
    title->setFont(style::font(25));
    title->setStyleSheet(QString("color: %1;").arg(palette::BLACK_90));
    column->addWidget(title);
    // A layout of its own for the current view, so update_ui can swap the view without touching
    // the heading.
    register_info_frame_ = new QVBoxLayout;
    register_info_frame_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(register_info_frame_);
    outer->addWidget(internal_frame_, 0, Qt::AlignHCenter);
    outer->addStretch();

    // Must exist before update_ui runs below, because that raises it.
    notification_box_ = new Toast(this, desk_.runtime().ui(),
                                  {.relative_y = 0.8,
                                   .padding_x = 60,
                                   .padding_y = 5,
                                   .corner_radius = 5,
                                   .font_size = 15,
                                   .text_color = palette::GRADIENT_1_COLOR_1,
                                   .background = palette::RESULT_VIEW_CHECKOUT_BACKGROUND_COLOR,
                                   .margin = 10,
                                   .bottom_clear = 0,
                                   .keep_below = internal_frame_});
    notification_observer_ = notification_str_->observe(
        [this](const std::string& message) { notification_box_->show_message(message); });
    update_ui();
}

// An exchange may still be waiting for its answer. Its callback holds this receiver's token and
// checks it before touching the panel.
RegisterDevicePanel::~RegisterDevicePanel() {
    receiver_.dispose();
}

// Replaces the current view with the one token_ calls for. The new view is built from scratch, so
// nothing typed in the old one carries over unless it is in token_ or url_.
void RegisterDevicePanel::update_ui() {
    if (current_frame_ != nullptr) {
        register_info_frame_->removeWidget(current_frame_);
        current_frame_->hide();
        // Not a plain delete: token_chosen gets here from a signal of this very view, which must
        // live until that signal has returned. Until then the view is already hidden and out of
        // the layout.
        current_frame_->deleteLater();
        current_frame_ = nullptr;
    }
    if (!token_) {
        auto* tokens = new TokenWindow(internal_frame_, desk_.runtime(), options_.camera);
        connect(tokens, &TokenWindow::token_chosen, this, &RegisterDevicePanel::token_chosen);
        current_frame_ = tokens;
        if (btn_back_ != nullptr)
            btn_back_->hide();
    } else {
        show_back_button();
        auto* urls = new URLWindow(internal_frame_, url_, desk_, registering_);
        connect(urls, &URLWindow::register_requested, this,
                &RegisterDevicePanel::start_registration);
        current_frame_ = urls;
    }
    register_info_frame_->addWidget(current_frame_);
    current_frame_->show();
    focus_field();
    // show_back_button adds a new child to the panel, and Qt stacks new children above older ones,
    // so the toast is brought to the front again.
    notification_box_->raise();
    // A scanned code that named the server registers at once.
    if (token_ && !url_.empty())
        start_registration(url_);
}

void RegisterDevicePanel::focus_field() {
    if (auto* tokens = token_window())
        tokens->entry_token()->setFocus(Qt::OtherFocusReason);
    else if (auto* urls = url_window())
        urls->entry_hostname()->setFocus(Qt::OtherFocusReason);
}

// A spontaneous show comes from the window system, such as a minimised window coming back; the
// focus then stays where the operator left it.
void RegisterDevicePanel::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // Set before the screen showed, the focus would go to the first control
    // in the chain (Scan QR) instead.
    if (!event->spontaneous())
        focus_field();
}

// Makes a fresh button each time the URL view is built; one hidden by an earlier Back is thrown
// away. The button is a child of the panel but in no layout, so it is placed by hand here and in
// resizeEvent.
void RegisterDevicePanel::show_back_button() {
    if (btn_back_ != nullptr)
        btn_back_->deleteLater();
    btn_back_ = new QPushButton(this);
    btn_back_->setIcon(QIcon(QString::fromStdString(app_paths().RESOURCE_DIR + "/back_arrow.png")));
    btn_back_->setIconSize(QSize(style::px(20), style::px(20)));
    btn_back_->setToolTip(tr("Back"));
    btn_back_->setAccessibleName(tr("Back"));
    btn_back_->setCursor(Qt::PointingHandCursor);
    btn_back_->setStyleSheet(QString("QPushButton { background: transparent; padding: 6px; }"
                                     " QPushButton:hover { background-color: %1; }")
                                 .arg(palette::BLACK_10) +
                             style::focus_ring("QPushButton", 6));
    // Tab reaches the button, but a click on it does not take the focus.
    btn_back_->setFocusPolicy(Qt::TabFocus);
    // Lets Enter press the focused button too, not only Space.
    btn_back_->setAutoDefault(true);
    btn_back_->move(style::px(10), style::px(10));
    btn_back_->show();
    connect(btn_back_, &QPushButton::clicked, this, &RegisterDevicePanel::back_press);
}

void RegisterDevicePanel::token_chosen(const std::string& token,
                                       const std::optional<std::string>& url) {
    token_ = token;
    // Without a scanned URL, url_ stays empty, as back_press left it, and the operator types the
    // address.
    if (url)
        url_ = *url;
    update_ui();
}

// The URL must go along with the token: if it stayed, the next token chosen would register at once
// at the end of update_ui. A running exchange is not cancelled, and registering_ stays true until
// it answers.
void RegisterDevicePanel::back_press() {
    token_.reset();
    url_.clear();
    update_ui();
}

void RegisterDevicePanel::start_registration(const std::string& typed) {
    if (registering_->get()) {
        spdlog::debug("A registration is under way; the press starts no other");
        return;
    }
    // `host:port` means https://host:port; what cannot be used says why.
    const TypedServerAddress address = server_address_from_entry(typed);
    // A reference into address, good for this call only; the callback below captures its own copy
    // of the string.
    const std::string& url = address.url;
    // Called with an empty problem too, so that the message of an earlier attempt does not stay.
    if (URLWindow* urls = url_window())
        urls->show_status(translated(address.problem), true);
    if (!address.problem.empty()) {
        spdlog::warn("Invalid URL! {}", loggable_url(typed));
        notification_str_->set(
            registration_error_message(RegistrationError::invalid_url).toStdString());
        emit failed(RegistrationError::invalid_url);
        return;
    }
    // Wrong tokens slow down: guessing one is not a game of seconds.
    if (const auto wait = desk_.token_wait(); wait.count() > 0) {
        // Nothing was sent, so failed is not emitted here. A wait of 5 reads "Try again in 5 s."
        notification_str_->set(
            tr("Wrong token. Try again in %1 s.").arg(wait.count()).toStdString());
        return;
    }
    spdlog::info("{}", loggable_url(url));
    // Set before the exchange starts: if the answer came within the call, setting it afterwards
    // would leave it true and block later presses.
    registering_->set(true);
    desk_.exchange(url, token_.value_or(""),
                   [this, url, alive = receiver_.token()](const RegistrationResult& result) {
                       if (!*alive)
                           return;
                       // Cleared on success and failure alike, and before any signal, so a
                       // receiver of the signal finds the panel ready for another attempt.
                       registering_->set(false);
                       if (const auto* error = std::get_if<RegistrationError>(&result)) {
                           notification_str_->set(registration_error_message(*error).toStdString());
                           emit failed(*error);
                           return;
                       }
                       // The first success ends the screen; any later one is dropped.
                       if (left_)
                           return;
                       // Set before the signal, so that nothing the receiver does in response can
                       // hand on a second registration.
                       left_ = true;
                       // The URL is the one this exchange used, not url_, which Back may have
                       // cleared meanwhile.
                       emit registered(std::get<DeviceView>(result), url);
                   });
}

void RegisterDevicePanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    if (btn_back_ != nullptr)
        btn_back_->move(style::px(10), style::px(10));
}

// qobject_cast gives null for a null pointer and for the other kind of view, so callers can ask
// without knowing which view shows.
TokenWindow* RegisterDevicePanel::token_window() const {
    return qobject_cast<TokenWindow*>(current_frame_);
}

URLWindow* RegisterDevicePanel::url_window() const {
    return qobject_cast<URLWindow*>(current_frame_);
}

}  // namespace kestro
