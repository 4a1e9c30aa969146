#include "ui/confirm_dialog.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>

#include "ui/style/palette.h"
#include "ui/style/style.h"

namespace kestro {

namespace {
std::optional<QString> next_answer;
}

void set_next_answer(std::optional<QString> answer) {
    next_answer = std::move(answer);
}

QString ask_question(QWidget* parent, const QString& title, const QString& message) {
    if (next_answer) {
        QString answer = *next_answer;
        next_answer.reset();
        return answer;
    }
    QMessageBox box(QMessageBox::Question, title, message, QMessageBox::NoButton, parent);
    QFont font = style::font(15);
    box.setFont(font);
    // No is the safe answer: Enter (which also captures on the attendance
    // screen) and Escape give it. Yes, the risky one, is red.
    QPushButton* no = box.addButton("No", QMessageBox::RejectRole);
    QPushButton* yes = box.addButton("Yes", QMessageBox::AcceptRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    // Sized with the layout, as the rest of a full-screen kiosk.
    const int icon = style::px(32);
    box.setIconPixmap(box.style()
                          ->standardIcon(QStyle::SP_MessageBoxQuestion)
                          .pixmap(32, 32)
                          .scaled(icon, icon, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // One line for a one-line question: the box would wrap it at a width
    // meant for unscaled text.
    if (auto* label = box.findChild<QLabel*>("qt_msgbox_label"))
        label->setMinimumWidth(QFontMetrics(font).horizontalAdvance(message) + style::px(4));
    const auto look = [](const char* colour, const char* hover) {
        return style::filled_button(colour, hover, style::px(6),
                                    QString("%1px %2px").arg(style::px(6)).arg(style::px(18))) +
               QString(
                   " QPushButton { min-width: %1px; }"
                   " QPushButton:focus { border: 2px solid %2; }")
                   .arg(style::px(60))
                   .arg(palette::BLACK_100);
    };
    no->setStyleSheet(look(palette::PRIMARY_DEFAULT, palette::PRIMARY_HOVER));
    yes->setStyleSheet(look(palette::DANGER_DEFAULT, palette::DANGER_HOVER));
    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    // The window's close button chooses no option (Escape chooses No).
    if (clicked == nullptr || box.result() == -1)
        return {};
    return clicked->text();
}

}  // namespace kestro
