/*
 * Asks a yes-or-no question and waits for the answer. ask_question runs a QuestionDialog in its
 * own event loop, reads the answer the buttons left in it, destroys it and then gives the keyboard
 * back to the parent's window. An answer set beforehand with set_next_answer is returned at once
 * instead, with no dialog made. The answers are fixed English words, so callers can compare them
 * while the buttons show translated text.
 */
#include "ui/confirm_dialog.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include "ui/style/palette.h"
#include "ui/style/style.h"
#include "ui/widgets/plain_label.h"

namespace kestro {

namespace {

// Good for one question: ask_question clears it on use. Setting it to nullopt withdraws an answer
// not yet used.
std::optional<QString> next_answer;

// The question mark in a filled circle, drawn at the layout's scale.
QPixmap question_icon(int size, qreal device_ratio) {
    // Sized in device pixels but painted in layout units: size 44 at a ratio of 2 gives 88 by 88
    // pixels, and the circle is still drawn as 44 wide.
    QPixmap pixmap(QSize(size, size) * device_ratio);
    pixmap.setDevicePixelRatio(device_ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(palette::PRIMARY_DEFAULT));
    painter.drawEllipse(QRectF(0, 0, size, size));
    QFont mark = style::font(10, true);
    // Two thirds of the circle, in whole pixels: 44 * 2 / 3 gives 29.
    mark.setPixelSize(size * 2 / 3);
    painter.setFont(mark);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, "?");
    return pixmap;
}

}  // namespace

QuestionDialog::QuestionDialog(QWidget* parent, const QString& title, const QString& message)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("Question");
    setWindowTitle(title);
    setModal(true);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString("#Question { background-color: %1; border: %2px solid %3; }")
                      .arg(palette::GRADIENT_1_COLOR_1)
                      .arg(std::max(1, style::px(1)))
                      .arg(palette::BLACK_50));

    auto* row = new QHBoxLayout(this);
    const int margin = style::px(24);
    row->setContentsMargins(margin, margin, margin, margin);
    row->setSpacing(style::px(18));
    auto* icon = new PlainLabel(this);
    const int icon_size = style::px(44);
    icon->setPixmap(question_icon(icon_size, devicePixelRatioF()));
    icon->setFixedSize(icon_size, icon_size);
    row->addWidget(icon, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(style::px(10));
    // The title inside the question: no window manager may draw one.
    auto* heading = new PlainLabel(title, this);
    heading->setObjectName("QuestionTitle");
    heading->setFont(style::font(18, true));
    heading->setStyleSheet(style::caption(palette::BLACK_100));
    column->addWidget(heading);
    message_ = new PlainLabel(message, this);
    const QFont font = style::font(15);
    message_->setFont(font);
    message_->setStyleSheet(style::caption(palette::BLACK_90));
    // One line for a one-line question, wrapped only when the screen is too narrow.
    const int widest = parent != nullptr ? parent->window()->width() * 4 / 5 : style::px(600);
    // The longest line decides, with a little room to spare. If it needs 900 and 800 is the widest
    // allowed, the label gets a minimum of 800 and wraps; if it needs 500, it gets 500 and stays
    // unwrapped.
    int needed = 0;
    for (const QString& line : message.split('\n'))
        needed = std::max(needed, QFontMetrics(font).horizontalAdvance(line) + style::px(4));
    message_->setMinimumWidth(std::min(needed, widest));
    message_->setWordWrap(needed > widest);
    column->addWidget(message_);
    column->addSpacing(style::px(8));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(style::px(12));
    buttons->addStretch();
    const auto make = [this](const QString& text, const char* colour, const char* hover) {
        auto* button = new QPushButton(text, this);
        button->setFont(style::font(15));
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumWidth(style::px(90));
        button->setStyleSheet(
            style::filled_button(colour, hover, style::px(6),
                                 QString("%1px %2px").arg(style::px(6)).arg(style::px(18))));
        return button;
    };
    // No is the safe answer; Yes, the risky one, is red.
    no_ = make(tr("No"), palette::PRIMARY_DEFAULT, palette::PRIMARY_HOVER);
    yes_ = make(tr("Yes"), palette::DANGER_DEFAULT, palette::DANGER_HOVER);
    no_->setDefault(true);
    buttons->addWidget(no_);
    buttons->addWidget(yes_);
    column->addLayout(buttons);
    row->addLayout(column);

    // Both buttons end in accept(), so the dialog's result code does not tell them apart; only
    // answer_ does. It is set first, because accept() ends the loop that ask_question waits in.
    connect(no_, &QPushButton::clicked, this, [this] {
        answer_ = "No";
        accept();
    });
    connect(yes_, &QPushButton::clicked, this, [this] {
        answer_ = "Yes";
        accept();
    });
    // Escape chooses No.
    connect(this, &QDialog::rejected, this, [this] {
        if (answer_.isEmpty())
            answer_ = "No";
    });
    no_->setFocus(Qt::OtherFocusReason);
    // The dialog has no title bar to be read from, so a screen reader gets the title as its name
    // and the question as its description.
    setAccessibleName(title);
    setAccessibleDescription(message);
}

QString QuestionDialog::text() const {
    return message_->text();
}

QString ask_question(QWidget* parent, const QString& title, const QString& message) {
    // The answer is copied out before the reset, which destroys the stored one.
    if (next_answer) {
        QString answer = *next_answer;
        next_answer.reset();
        return answer;
    }
    QString answer;
    {
        // The inner scope destroys the dialog before the focus is handed back, so the window is
        // not raised while the dialog still exists.
        QuestionDialog box(parent, title, message);
        box.exec();
        answer = box.answer();
    }
    if (parent != nullptr)
        return_keyboard_focus(parent->window());
    return answer;
}

void set_next_answer(std::optional<QString> answer) {
    next_answer = std::move(answer);
}

void return_keyboard_focus(QWidget* window) {
    // A hidden window is left alone, as it cannot take the keyboard.
    if (window == nullptr || !window->isVisible())
        return;
    window->raise();
    window->activateWindow();
}

}  // namespace kestro
