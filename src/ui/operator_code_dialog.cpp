/*
 * Asks for a numeric code in a frameless modal dialog with its own digit pad, and leaves the
 * verdict and the waiting time to the OperatorGate. submit passes the entry to the gate; after a
 * refusal update_wait locks OK, shows the seconds left and starts tick_, which calls update_wait
 * again until the wait is over. ask_operator_code wraps this in one blocking call, or puts a code
 * set beforehand to the same gate without showing a dialog.
 */
#include "ui/operator_code_dialog.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "ui/confirm_dialog.h"
#include "ui/style/palette.h"
#include "ui/style/style.h"
#include "ui/widgets/plain_label.h"

namespace kestro {

namespace {

// Serves one question: ask_operator_code empties it as it takes the code.
std::optional<QString> next_code;

}  // namespace

// tick_ is made before the widgets, yet its callback uses ok_ and status_. Its start is called
// only in update_wait, which first runs at the end of this constructor, when both exist.
OperatorCodeDialog::OperatorCodeDialog(QWidget* parent, const QString& title, OperatorGate& gate,
                                       std::shared_ptr<UiDispatcher> ui)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      gate_(gate),
      ui_(std::move(ui)),
      tick_(ui_, std::chrono::milliseconds(250), [this] { update_wait(); }) {
    setObjectName("OperatorCode");
    setWindowTitle(title);
    setModal(true);
    setAttribute(Qt::WA_StyledBackground);
    // The name selector keeps the border off the child widgets, and max keeps it at least one
    // pixel wide should px(1) come to 0.
    setStyleSheet(QString("#OperatorCode { background-color: %1; border: %2px solid %3; }")
                      .arg(palette::GRADIENT_1_COLOR_1)
                      .arg(std::max(1, style::px(1)))
                      .arg(palette::BLACK_50));
    auto* column = new QVBoxLayout(this);
    const int margin = style::px(20);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(style::px(10));
    auto* heading = new PlainLabel(title, this);
    heading->setFont(style::font(18, true));
    heading->setStyleSheet(style::caption(palette::BLACK_100));
    column->addWidget(heading);
    auto* prompt = new PlainLabel(tr("Enter the operator code."), this);
    prompt->setFont(style::font(14));
    prompt->setStyleSheet(style::caption(palette::BLACK_90));
    column->addWidget(prompt);

    entry_ = new QLineEdit(this);
    entry_->setEchoMode(QLineEdit::Password);
    entry_->setMaxLength(12);
    // Holds for the pad as well as a real keyboard, since QLineEdit::insert also checks the
    // validator and the maximum length.
    entry_->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9]{0,12}"), entry_));
    entry_->setFont(style::font(18));
    entry_->setAccessibleName(tr("Operator code"));
    column->addWidget(entry_);
    status_ = new PlainLabel(this);
    status_->setFont(style::font(13));
    status_->setStyleSheet(style::caption(palette::DANGER_DEFAULT));
    status_->hide();
    column->addWidget(status_);

    auto* pad = new QGridLayout;
    pad->setSpacing(style::px(8));
    const auto key = [this](const QString& text, const QString& name) {
        auto* button = new QPushButton(text, this);
        button->setFont(style::font(18));
        button->setMinimumSize(style::px(64), style::px(48));
        button->setFocusPolicy(Qt::NoFocus);  // the keyboard stays in the entry
        button->setAutoDefault(false);
        button->setAccessibleName(name);
        return button;
    };
    // Ten stands for the 0 key: 10 % 10 = 0, placed in the middle of the bottom row between Delete
    // and OK. The others fill rows of three: 6 has place 5, so row 1, column 2.
    for (int digit = 1; digit <= 10; ++digit) {
        const QString text = QString::number(digit % 10);
        auto* button = key(text, text);
        connect(button, &QPushButton::clicked, this, [this, text] { entry_->insert(text); });
        const int place = digit - 1;
        if (digit == 10) {
            pad->addWidget(button, 3, 1);
        } else {
            pad->addWidget(button, place / 3, place % 3);
        }
    }
    auto* erase = key(QString::fromUtf8("\u232B"), tr("Delete"));
    connect(erase, &QPushButton::clicked, entry_, &QLineEdit::backspace);
    pad->addWidget(erase, 3, 0);
    ok_ = key(tr("OK"), tr("OK"));
    ok_->setStyleSheet(style::filled_button(palette::PRIMARY_DEFAULT, palette::PRIMARY_HOVER,
                                            style::px(6), QString("%1px").arg(style::px(6))));
    // Enter in the entry presses OK (the dialog's default), not another key.
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &OperatorCodeDialog::submit);
    pad->addWidget(ok_, 3, 2);
    column->addLayout(pad);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setFont(style::font(15));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    column->addWidget(cancel, 0, Qt::AlignRight);

    // Shows a wait already running on the gate as soon as the dialog opens; without one the status
    // line stays hidden.
    update_wait();
    entry_->setFocus(Qt::OtherFocusReason);
    setAccessibleName(title);
}

QString OperatorCodeDialog::status() const {
    // isHidden tells whether the label itself was hidden; isVisible would also be false while the
    // dialog is not on the screen.
    return status_->isHidden() ? QString() : status_->text();
}

void OperatorCodeDialog::submit() {
    // A disabled button sends no click, so this holds the wait for calls that come another way.
    if (!ok_->isEnabled())
        return;
    const std::string code = entry_->text().toStdString();
    // Emptied whatever the verdict, so the next try starts from a blank entry.
    entry_->clear();
    if (gate_.try_code(code, ui_->now())) {
        accept();
        return;
    }
    update_wait();
}

// Brings OK, the status line and the timer into step with the gate. A wait of 3 shows "Try again
// in 3 s.", then 2 and 1 as the ticks come every 250 ms; at 0 OK works again, the ticking stops
// and "Wrong code." stays without the countdown.
void OperatorCodeDialog::update_wait() {
    const auto wait = gate_.wait(ui_->now());
    ok_->setEnabled(wait.count() == 0);
    if (wait.count() > 0) {
        status_->setText(tr("Wrong code. Try again in %1 s.").arg(wait.count()));
        status_->show();
        tick_.start();
    } else {
        tick_.stop();
        if (!status_->isHidden())
            status_->setText(tr("Wrong code."));
    }
}

bool ask_operator_code(QWidget* parent, const QString& title, OperatorGate& gate,
                       const std::shared_ptr<UiDispatcher>& ui) {
    if (next_code) {
        const std::string code = next_code->toStdString();
        // Cleared before the gate is asked, so the code is used up even when it is refused.
        next_code.reset();
        return gate.try_code(code, ui->now());
    }
    bool right = false;
    {
        OperatorCodeDialog dialog(parent, title, gate, ui);
        // Cancel and Escape end the dialog as rejected, which counts as a wrong answer here.
        right = dialog.exec() == QDialog::Accepted;
    }
    // The dialog is destroyed at the end of the block above, so the focus is handed back only once
    // it no longer covers the window.
    if (parent != nullptr)
        return_keyboard_focus(parent->window());
    return right;
}

// A second call replaces a code not yet used, and an empty optional withdraws it.
void set_next_operator_code(std::optional<QString> code) {
    next_code = std::move(code);
}

}  // namespace kestro
