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
    box.addButton("No", QMessageBox::RejectRole);
    box.addButton("Yes", QMessageBox::AcceptRole);
    box.setStyleSheet(QString("QPushButton { background-color: %1; color: white; border: none;"
                              " border-radius: 6px; padding: 6px 18px; min-width: 60px; }"
                              " QPushButton:hover { background-color: %2; }")
                          .arg(palette::PRIMARY_DEFAULT, palette::PRIMARY_HOVER));
    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    // Escape or the window's close button choose no option.
    if (clicked == nullptr || box.result() == -1)
        return {};
    return clicked->text();
}

}  // namespace kestro
