#include "ui/confirm_dialog.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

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
    const QString look(
        "QPushButton { background-color: %1; color: white; border: none;"
        " border-radius: 6px; padding: 6px 18px; min-width: 60px; }"
        " QPushButton:hover { background-color: %2; }"
        " QPushButton:focus { border: 2px solid %3; }");
    no->setStyleSheet(
        look.arg(palette::PRIMARY_DEFAULT, palette::PRIMARY_HOVER, palette::BLACK_100));
    yes->setStyleSheet(
        look.arg(palette::DANGER_DEFAULT, palette::DANGER_HOVER, palette::BLACK_100));
    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    // Escape or the window's close button choose no option.
    if (clicked == nullptr || box.result() == -1)
        return {};
    return clicked->text();
}

}  // namespace kestro
