#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <optional>

class QLabel;
class QPushButton;
class QWidget;

namespace kestro {

// The program's question with the options "No" and "Yes", in the kiosk's
// own look: drawn the same with or without a window manager (its title
// inside it), scaled with the layout. No is the safe answer: Enter and
// Escape give it.
class QuestionDialog : public QDialog {
    Q_OBJECT
  public:
    QuestionDialog(QWidget* parent, const QString& title, const QString& message);

    QString text() const;
    QPushButton* default_button() const { return no_; }
    QList<QPushButton*> buttons() const { return {no_, yes_}; }
    // The chosen option, "Yes" or "No" in any language; empty when none was
    // chosen.
    QString answer() const { return answer_; }

  private:
    QLabel* message_ = nullptr;
    QPushButton* no_ = nullptr;
    QPushButton* yes_ = nullptr;
    QString answer_;
};

// Asks the question modally over `parent`'s window. Returns the chosen
// option, "Yes" or "No" whatever the language shown ("No" for Escape); a question closed otherwise
// gives an empty text. The keyboard goes back to the window afterwards.
QString ask_question(QWidget* parent, const QString& title, const QString& message);

// Answers the next question without showing it (tests and scripted runs).
void set_next_answer(std::optional<QString> answer);

// Gives the keyboard back to `window` once a window of ours over it has
// closed: without a window manager nobody else does, and X leaves the focus
// on the root window, where no key reaches the kiosk.
void return_keyboard_focus(QWidget* window);

}  // namespace kestro
