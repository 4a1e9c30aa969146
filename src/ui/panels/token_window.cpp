/*
 * Builds the form where a registration token is typed or scanned, and turns either route into the
 * same token_chosen signal. Each change of the typed text goes through token_acceptable, which
 * switches Continue on or off; a press or Enter then emits the text without a URL. A scan opens a
 * popup whose text is parsed into a code and emitted with that code's URL. The registration itself
 * is left to whoever receives the signal.
 */
#include "ui/panels/token_window.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "core/config/app_paths.h"
#include "ui/style/palette.h"
#include "ui/style/style.h"
#include "ui/widgets/form_fields.h"
#include "ui/widgets/link_label.h"
#include "ui/widgets/plain_label.h"

namespace kestro {

namespace {

constexpr const char* SIGN_UP_ADDRESS = "https://kestro-attend.example/signup";

// A line across the column with "or" in its middle.
QWidget* or_separator(QWidget* parent) {
    auto* separator = new QWidget(parent);
    separator->setFixedHeight(style::px(40));
    auto* line = new QFrame(separator);
    line->setStyleSheet(QString("background-color: %1;").arg(palette::RESULT_VIEW_SEPARATOR_COLOR));
    line->setGeometry(0, style::px(19), style::px(FORM_WIDTH), std::max(2, style::px(2)));
    // Created after the line, so it is stacked above it, and its own background hides the line
    // behind the word. The context is spelled out because a free function has no tr() of its own.
    auto* word =
        new PlainLabel(QCoreApplication::translate("kestro::TokenWindow", "or"), separator);
    word->setFont(style::font(15));
    word->setStyleSheet(QString("color: %1; background-color: %2; padding: 0px 15px;")
                            .arg(palette::BLACK_50, palette::GRADIENT_1_COLOR_1));
    // There is no layout here: the label must take its final size before the centring below reads
    // it.
    word->adjustSize();
    word->move((style::px(FORM_WIDTH) - word->width()) / 2, (style::px(40) - word->height()) / 2);
    return separator;
}

}  // namespace

bool token_acceptable(const QString& text) {
    // Counted in code points, so a digit that takes two UTF-16 units counts once.
    const auto code_points = text.toUcs4();
    if (code_points.size() <= 7)
        return false;
    for (const char32_t c : code_points) {
        // Decimal digits, letter-like numbers and other numerals pass: "1234567½" is accepted,
        // "1234 5678" fails on its space.
        if (!QChar::isDigit(c) && QChar::category(c) != QChar::Number_Letter &&
            QChar::category(c) != QChar::Number_Other) {
            return false;
        }
    }
    return true;
}

TokenWindow::TokenWindow(QWidget* parent, Runtime& runtime, CameraOptions camera)
    : QWidget(parent), runtime_(runtime), camera_(std::move(camera)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(style::px(20));
    column->addWidget(
        form_description(this, tr("Your company administrator should have emailed you the device "
                                  "registration token. If not, request it from them.")));

    btn_scan_ =
        form_button(this, tr("Scan QR"), palette::SECONDARY_DEFAULT, palette::SECONDARY_HOVER);
    btn_scan_->setIcon(
        QIcon(QString::fromStdString(app_paths().RESOURCE_DIR + "/qr_code_scanner.png")));
    btn_scan_->setIconSize(QSize(style::px(20), style::px(20)));
    connect(btn_scan_, &QPushButton::clicked, this, &TokenWindow::open_qr_scanner);
    column->addWidget(btn_scan_);
    column->addWidget(or_separator(this));

    entry_token_ = form_entry(this, tr("Token"));
    // token_entered uses btn_continue_, which is still null here, so the field's text must not
    // change before the button exists.
    connect(entry_token_, &QLineEdit::textChanged, this, &TokenWindow::token_entered);
    column->addWidget(entry_token_);

    btn_continue_ =
        form_button(this, tr("Continue"), palette::PRIMARY_DEFAULT, palette::PRIMARY_HOVER);
    // The field starts empty and textChanged fires only on a change, so the first state is set by
    // hand.
    btn_continue_->setEnabled(false);
    connect(btn_continue_, &QPushButton::clicked, this, &TokenWindow::btn_clicked);
    // Enter in the field does not pass through the button, so its enabled state is checked here.
    connect(entry_token_, &QLineEdit::returnPressed, this, [this] {
        if (btn_continue_->isEnabled())
            btn_clicked();
    });
    column->addWidget(btn_continue_);

    auto* hint = new LinkLabel(
        tr("To create an account visit <a href=\"%1\" style=\"color: %2; text-decoration: "
           "none;\">kestro-attend.example</a>")
            .arg(SIGN_UP_ADDRESS, palette::PRIMARY_DEFAULT),
        SIGN_UP_ADDRESS, this);
    hint->setFont(style::font(10));
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QString("QLabel { %1 }").arg(style::caption(palette::BLACK_50)) +
                        style::focus_ring("QLabel", 4));
    connect(hint, &QLabel::linkActivated, this,
            [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
    // As wide as its text, so that the focus ring hugs it.
    hint->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    column->addWidget(hint, 0, Qt::AlignHCenter);
    // Reading order. (A focus proxy would move the field before Scan QR in
    // the chain and leave Scan QR out of the Tab round.)
    setTabOrder(btn_scan_, entry_token_);
    setTabOrder(entry_token_, btn_continue_);
    setTabOrder(btn_continue_, hint);
}

void TokenWindow::token_entered(const QString& text) {
    btn_continue_->setEnabled(token_acceptable(text));
}

void TokenWindow::btn_clicked() {
    // No check of its own: both callers depend on Continue being enabled.
    emit token_chosen(entry_token_->text().toStdString(), std::nullopt);
}

void TokenWindow::open_qr_scanner() {
    // Under the screen's heading, which stays in sight.
    qr_popup_ = new QRCodePopup(window(), runtime_, camera_,
                                window()->findChild<QWidget*>("RegisterHeading"));
    connect(qr_popup_, &QRCodePopup::code_read, this, &TokenWindow::qr_code_callback);
}

void TokenWindow::qr_code_callback(const std::string& qr_code_data) {
    if (qr_code_data.empty())
        return;
    use_code(parse_registration_code(qr_code_data));
}

void TokenWindow::use_code(const RegistrationCode& code) {
    emit token_chosen(code.token, code.url);
}

}  // namespace kestro
