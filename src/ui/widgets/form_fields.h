#pragma once

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace kestro {

// The width of a form's column, in design pixels.
inline constexpr int FORM_WIDTH = 450;

// A wrapped caption the width of the column.
QLabel* form_description(QWidget* parent, const QString& text);

// A full-width button filled with `colour`, `hover` under the pointer.
QPushButton* form_button(QWidget* parent, const QString& text, const char* colour,
                         const char* hover);
// Gives `button` (one made elsewhere, as a progress button's) that look and behaviour.
void make_form_button(QPushButton* button, const char* colour, const char* hover);
// The style sheet of such a button.
QString form_button_style(const char* colour, const char* hover);

// A text field whose placeholder is also its accessible name.
QLineEdit* form_entry(QWidget* parent, const QString& placeholder);

}  // namespace kestro
