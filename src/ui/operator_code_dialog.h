#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <optional>

#include "core/kiosk/operator_code.h"
#include "core/threading/ui_timer.h"

class QLineEdit;
class QPushButton;

namespace kestro {

class PlainLabel;

// Asks for the operator's code on a numeric pad (the keyboard's digits,
// Backspace, Enter and Escape work too) before an operator's action. A
// wrong code says so and the pad waits as `gate` says before the next try,
// on the time of `ui`.
// Accepted once the code is right; rejected by Cancel or Escape.
class OperatorCodeDialog : public QDialog {
    Q_OBJECT
  public:
    OperatorCodeDialog(QWidget* parent, const QString& title, OperatorGate& gate,
                       std::shared_ptr<UiDispatcher> ui);

    QLineEdit* entry() const { return entry_; }
    QPushButton* ok_button() const { return ok_; }
    QString status() const;

  private:
    void submit();
    void update_wait();

    OperatorGate& gate_;
    std::shared_ptr<UiDispatcher> ui_;
    QLineEdit* entry_ = nullptr;
    QPushButton* ok_ = nullptr;
    PlainLabel* status_ = nullptr;
    UiTimer tick_;  // while the pad waits
};

// True when the operator gave the right code over `parent`'s window; the
// keyboard goes back to the window afterwards.
bool ask_operator_code(QWidget* parent, const QString& title, OperatorGate& gate,
                       const std::shared_ptr<UiDispatcher>& ui);

// Answers the next code request without showing it (tests).
void set_next_operator_code(std::optional<QString> code);

}  // namespace kestro
