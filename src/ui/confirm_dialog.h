#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace kestro {

// The program's modal question with the options "No" and "Yes". Returns the
// text of the chosen option; closing the dialog gives an empty text.
QString ask_question(QWidget* parent, const QString& title, const QString& message);

// Answers the next question without showing it (tests and scripted runs).
void set_next_answer(std::optional<QString> answer);

}  // namespace kestro
