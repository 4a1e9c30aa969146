#include "ui/panels/register_device.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QUrl>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

#include <algorithm>

#include <thread>

#include "core/state/app_paths.h"
#include "core/state/session.h"
#include "ui/qr_scanner.h"
#include "ui/style/palette.h"
#include "ui/style/style.h"
#include "ui/widgets/link_label.h"
#include "ui/widgets/toast.h"

namespace kestro {

namespace {

constexpr const char* SIGN_UP_ADDRESS = "https://kestro-attend.example/signup";

QLabel* description(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFixedWidth(style::px(INTERNAL_FRAME_WIDTH));
    label->setFont(style::font(15));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setStyleSheet(style::caption(palette::BLACK_80));
    // A wrapped label in a layout does not ask for its wrapped height by itself.
    label->setMinimumHeight(label->heightForWidth(style::px(INTERNAL_FRAME_WIDTH)));
    return label;
}

QPushButton* filled_button(QWidget* parent, const QString& text, const char* colour,
                           const char* hover) {
    auto* button = new QPushButton(text, parent);
    button->setFont(style::font(15));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(40);
    button->setStyleSheet(style::filled_button(colour, hover, 10, "6px 12px"));
    return button;
}

QLineEdit* entry(QWidget* parent, const QString& placeholder) {
    auto* line = new QLineEdit(parent);
    line->setPlaceholderText(placeholder);
    // A screen reader names the field as the eye reads it.
    line->setAccessibleName(placeholder);
    line->setFont(style::font(15));
    line->setMinimumHeight(40);
    line->setStyleSheet(style::entry());
    return line;
}

}  // namespace

QString registration_error_message(RegistrationError error) {
    switch (error) {
        case RegistrationError::invalid_url:
            return "Invalid URL!";
        case RegistrationError::timeout:
            return "Connection timeout!";
        case RegistrationError::cannot_connect:
            return "Cannot connect to server!";
        case RegistrationError::invalid_token:
            return "Invalid Token!";
        case RegistrationError::invalid_device:
            return "Invalid Device!";
        case RegistrationError::failed:
            break;
    }
    return "Failed to register!";
}

bool token_acceptable(const QString& text) {
    const auto code_points = text.toUcs4();
    if (code_points.size() <= 7)
        return false;
    for (const char32_t c : code_points) {
        if (!QChar::isDigit(c) && QChar::category(c) != QChar::Number_Letter &&
            QChar::category(c) != QChar::Number_Other) {
            return false;
        }
    }
    return true;
}

std::pair<std::string, std::optional<std::string>> split_scanned_text(const std::string& text) {
    const auto comma = text.find(',');
    if (comma == std::string::npos)
        return {text, std::nullopt};
    return {text.substr(0, comma), text.substr(comma + 1)};
}

TokenWindow::TokenWindow(QWidget* parent, std::shared_ptr<ObservableText> token,
                         std::shared_ptr<ObservableText> url, std::function<void()> token_callback,
                         CameraOptions camera)
    : QWidget(parent),
      token_(std::move(token)),
      url_(std::move(url)),
      token_callback_(std::move(token_callback)),
      camera_(std::move(camera)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(style::px(20));
    column->addWidget(description(this,
                                  "Your company administrator should have emailed you the device "
                                  "registration token. If not, request it from them."));

    btn_scan_ =
        filled_button(this, "Scan QR", palette::SECONDARY_DEFAULT, palette::SECONDARY_HOVER);
    btn_scan_->setIcon(
        QIcon(QString::fromStdString(app_paths().RESOURCE_DIR + "/qr_code_scanner.png")));
    btn_scan_->setIconSize(QSize(style::px(20), style::px(20)));
    connect(btn_scan_, &QPushButton::clicked, this, [this] { open_qr_scanner(); });
    column->addWidget(btn_scan_);

    auto* separator = new QWidget(this);
    separator->setFixedHeight(style::px(40));
    auto* line = new QFrame(separator);
    line->setStyleSheet(QString("background-color: %1;").arg(palette::RESULT_VIEW_SEPARATOR_COLOR));
    line->setGeometry(0, style::px(19), style::px(INTERNAL_FRAME_WIDTH), std::max(2, style::px(2)));
    auto* word = new QLabel("or", separator);
    word->setFont(style::font(15));
    word->setStyleSheet(QString("color: %1; background-color: %2; padding: 0px 15px;")
                            .arg(palette::BLACK_50, palette::GRADIENT_1_COLOR_1));
    word->adjustSize();
    word->move((style::px(INTERNAL_FRAME_WIDTH) - word->width()) / 2,
               (style::px(40) - word->height()) / 2);
    column->addWidget(separator);

    entry_token_ = entry(this, "Token");
    setFocusProxy(entry_token_);
    connect(entry_token_, &QLineEdit::textChanged, this,
            [this](const QString& t) { token_entered(t); });
    column->addWidget(entry_token_);

    btn_continue_ =
        filled_button(this, "Continue", palette::PRIMARY_DEFAULT, palette::PRIMARY_HOVER);
    btn_continue_->setEnabled(false);
    connect(btn_continue_, &QPushButton::clicked, this, [this] { btn_clicked(); });
    connect(entry_token_, &QLineEdit::returnPressed, this, [this] {
        if (btn_continue_->isEnabled())
            btn_clicked();
    });
    column->addWidget(btn_continue_);

    auto* hint = new LinkLabel(
        QString(
            "To create an account visit <a href=\"%1\" style=\"color: %2; text-decoration: none;\">"
            "kestro-attend.example</a>")
            .arg(SIGN_UP_ADDRESS, palette::PRIMARY_DEFAULT),
        SIGN_UP_ADDRESS, this);
    hint->setFont(style::font(10));
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(style::caption(palette::BLACK_50));
    connect(hint, &QLabel::linkActivated, this,
            [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
    column->addWidget(hint);
}

void TokenWindow::token_entered(const QString& text) {
    btn_continue_->setEnabled(token_acceptable(text));
}

void TokenWindow::btn_clicked() {
    token_->set(entry_token_->text().toStdString());
    if (token_callback_)
        token_callback_();
}

void TokenWindow::open_qr_scanner() {
    QPointer<TokenWindow> guard(this);
    qr_popup_ = new QRCodePopup(
        window(),
        [guard](const std::string& text) {
            if (guard)
                guard->qr_code_callback(text);
        },
        camera_);
}

void TokenWindow::qr_code_callback(const std::string& qr_code_data) {
    if (qr_code_data.empty())
        return;
    const auto [token, url] = split_scanned_text(qr_code_data);
    if (url)
        url_->set(*url);
    token_->set(token);
    if (token_callback_)
        token_callback_();
}

URLWindow::URLWindow(QWidget* parent, std::shared_ptr<ObservableText> token,
                     std::shared_ptr<ObservableText> url,
                     std::function<void(const DeviceView&, const std::string&)> on_success,
                     std::shared_ptr<ObservableText> notification_str,
                     RegistrationScreenOptions options, Receiver::Token screen,
                     std::function<void(RegistrationError)> on_failure)
    : QWidget(parent),
      entry_token_(std::move(token)),
      url_(std::move(url)),
      on_success_(std::move(on_success)),
      on_failure_(std::move(on_failure)),
      notification_str_(std::move(notification_str)),
      options_(std::move(options)),
      screen_(std::move(screen)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(style::px(12));
    column->addWidget(description(this,
                                  "If your device is connected to the network, simply tap 'Search "
                                  "server URL.' If not, enter it manually."));
    entry_hostname_ = entry(this, "Hostname");
    setFocusProxy(entry_hostname_);
    entry_hostname_->setMinimumWidth(style::px(300));
    column->addWidget(entry_hostname_);

    btn_host_search_ = new QPushButton("Search service URL", this);
    btn_host_search_->setFont(style::font(13));
    btn_host_search_->setCursor(Qt::PointingHandCursor);
    btn_host_search_->setStyleSheet(
        QString("QPushButton { color: %1; background: transparent; border: none;"
                " padding: 0px; } QPushButton:hover { color: %2; }"
                " QPushButton:disabled { color: %3; }")
            .arg(palette::PRIMARY_DEFAULT, palette::PRIMARY_HOVER, palette::BLACK_50));
    connect(btn_host_search_, &QPushButton::clicked, this, [this] { search_server(); });
    column->addWidget(btn_host_search_, 0, Qt::AlignRight);

    progress_register_ =
        filled_button(this, "Continue", palette::PRIMARY_DEFAULT, palette::PRIMARY_HOVER);
    connect(progress_register_, &QPushButton::clicked, this, [this] { register_device(); });
    connect(entry_hostname_, &QLineEdit::returnPressed, this, [this] { register_device(); });
    column->addWidget(progress_register_);

    progress_search_ = new QProgressBar(this);
    progress_search_->setRange(0, 0);
    progress_search_->setTextVisible(false);
    progress_search_->setFixedSize(style::px(100), style::px(10));
    progress_search_->setAccessibleName("Search service URL");
    progress_search_->hide();
    column->addWidget(progress_search_, 0, Qt::AlignRight);

    const std::string given = url_->get();
    if (!given.empty()) {
        entry_hostname_->setText(QString::fromStdString(given));
        register_device();
    }
}

URLWindow::~URLWindow() {
    receiver_.dispose();
}

void URLWindow::register_device() {
    const std::string url = entry_hostname_->text().toStdString();
    const std::string token = entry_token_->get();
    spdlog::info("{}", url);
    run_then_on_ui(
        "register", screen_,
        [url, token, options = options_.exchange] {
            return register_device_exchange(url, token, options);
        },
        [url, notification = notification_str_, on_success = on_success_,
         on_failure = on_failure_](auto result) {
            if (const auto* error = std::get_if<RegistrationError>(&result)) {
                notification->set(registration_error_message(*error).toStdString());
                if (on_failure)
                    on_failure(*error);
            } else if (on_success) {
                on_success(std::get<DeviceView>(result), url);
            }
        });
}

void URLWindow::search_server() {
    btn_host_search_->setEnabled(false);
    entry_hostname_->setEnabled(false);
    progress_search_->show();
    run_then_on_ui(
        "search", receiver_.token(),
        [options = options_.discovery] { return find_server(options); },
        [this](const std::optional<std::string>& found) {
            if (found)
                entry_hostname_->setText(QString::fromStdString(*found));
            btn_host_search_->setEnabled(true);
            entry_hostname_->setEnabled(true);
            progress_search_->hide();
        });
}

RegisterDevicePanel::RegisterDevicePanel(QWidget* window, Session&,
                                         RegisterCallback register_callback,
                                         RegistrationScreenOptions options)
    : QFrame(window),
      register_callback_(std::move(register_callback)),
      options_(std::move(options)),
      notification_str_(std::make_shared<ObservableText>("")) {
    setObjectName("RegisterDevicePanel");
    setStyleSheet(style::background("RegisterDevicePanel", palette::GRADIENT_1_COLOR_1));

    auto* outer = new QVBoxLayout(this);
    outer->addStretch();
    internal_frame_ = new QWidget(this);
    internal_frame_->setFixedWidth(style::px(INTERNAL_FRAME_WIDTH + 30));
    auto* column = new QVBoxLayout(internal_frame_);
    column->setContentsMargins(style::px(15), 0, style::px(15), 0);
    column->setSpacing(style::px(20));
    auto* title = new QLabel("Register device", internal_frame_);
    title->setFont(style::font(25));
    title->setStyleSheet(QString("color: %1;").arg(palette::BLACK_90));
    column->addWidget(title);
    register_info_frame_ = new QVBoxLayout;
    register_info_frame_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(register_info_frame_);
    outer->addWidget(internal_frame_, 0, Qt::AlignHCenter);
    outer->addStretch();

    ToastStyle style;
    style.relative_y = 0.8;
    style.padding_x = 60;
    style.padding_y = 5;
    style.corner_radius = 5;
    style.font_size = 15;
    style.text_color = palette::GRADIENT_1_COLOR_1;
    style.background = palette::RESULT_VIEW_CHECKOUT_BACKGROUND_COLOR;
    notification_box_ = new Toast(this, notification_str_, style);
    update_ui();
}

RegisterDevicePanel::~RegisterDevicePanel() {
    receiver_.dispose();
    left_ = true;
}

void RegisterDevicePanel::update_ui() {
    if (current_frame_ != nullptr) {
        register_info_frame_->removeWidget(current_frame_);
        current_frame_->hide();
        current_frame_->deleteLater();
        current_frame_ = nullptr;
    }
    if (!token_) {
        token_ = std::make_shared<ObservableText>("");
        url_ = std::make_shared<ObservableText>("");
        current_frame_ = new TokenWindow(
            internal_frame_, token_, url_, [this] { token_entered(); }, options_.camera);
        if (btn_back_ != nullptr)
            btn_back_->hide();
    } else {
        if (btn_back_ != nullptr)
            btn_back_->deleteLater();
        btn_back_ = new QPushButton(this);
        btn_back_->setIcon(
            QIcon(QString::fromStdString(app_paths().RESOURCE_DIR + "/back_arrow.png")));
        btn_back_->setIconSize(QSize(style::px(20), style::px(20)));
        btn_back_->setToolTip("Back");
        btn_back_->setAccessibleName("Back");
        btn_back_->setCursor(Qt::PointingHandCursor);
        btn_back_->setStyleSheet(
            QString("QPushButton { background: transparent; border: none; padding: 6px; }"
                    " QPushButton:hover { background-color: %1; border-radius: 6px; }")
                .arg(palette::BLACK_10));
        btn_back_->move(style::px(10), style::px(10));
        btn_back_->show();
        connect(btn_back_, &QPushButton::clicked, this, [this] { back_press(); });
        current_frame_ = new URLWindow(
            internal_frame_, token_, url_,
            [this](const DeviceView& view, const std::string& url) { registered(view, url); },
            notification_str_, options_, receiver_.token(),
            [this](RegistrationError error) {
                if (outcome_listener_)
                    outcome_listener_(error);
            });
    }
    register_info_frame_->addWidget(current_frame_);
    current_frame_->show();
    // The keyboard goes to the view's field: the operator types at once, and
    // a screen reader starts on what there is to fill in.
    current_frame_->setFocus();
    notification_box_->raise();
}

void RegisterDevicePanel::token_entered() {
    update_ui();
}

void RegisterDevicePanel::back_press() {
    token_.reset();
    update_ui();
}

void RegisterDevicePanel::registered(const DeviceView& view, const std::string& url) {
    // The first success ends the screen; any later one is dropped.
    if (left_)
        return;
    left_ = true;
    if (outcome_listener_)
        outcome_listener_(std::nullopt);
    if (register_callback_)
        register_callback_(view, false, url);
}

void RegisterDevicePanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    if (btn_back_ != nullptr)
        btn_back_->move(style::px(10), style::px(10));
}

TokenWindow* RegisterDevicePanel::token_window() const {
    return qobject_cast<TokenWindow*>(current_frame_);
}

URLWindow* RegisterDevicePanel::url_window() const {
    return qobject_cast<URLWindow*>(current_frame_);
}

}  // namespace kestro
