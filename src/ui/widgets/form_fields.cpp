#include "ui/widgets/form_fields.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/style/palette.h"
#include "ui/style/style.h"
#include "ui/widgets/plain_label.h"

namespace kestro {

QLabel* form_description(QWidget* parent, const QString& text) {
    auto* label = new PlainLabel(text, parent);
    label->setWordWrap(true);
    label->setFixedWidth(style::px(FORM_WIDTH));
    label->setFont(style::font(15));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setStyleSheet(style::caption(palette::BLACK_80));
    // A wrapped label in a layout does not ask for its wrapped height by itself.
    label->setMinimumHeight(label->heightForWidth(style::px(FORM_WIDTH)));
    return label;
}

QString form_button_style(const char* colour, const char* hover) {
    return style::filled_button(colour, hover, 10, "6px 12px");
}

QPushButton* form_button(QWidget* parent, const QString& text, const char* colour,
                         const char* hover) {
    auto* button = new QPushButton(text, parent);
    make_form_button(button, colour, hover);
    return button;
}

void make_form_button(QPushButton* button, const char* colour, const char* hover) {
    button->setFont(style::font(15));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(40);
    // Reached with Tab; a tap leaves the keyboard where it was (in the field).
    button->setFocusPolicy(Qt::TabFocus);
    // Enter presses it too, as Space does.
    button->setAutoDefault(true);
    button->setStyleSheet(form_button_style(colour, hover));
}

QLineEdit* form_entry(QWidget* parent, const QString& placeholder) {
    auto* line = new QLineEdit(parent);
    line->setPlaceholderText(placeholder);
    // A screen reader names the field as the eye reads it.
    line->setAccessibleName(placeholder);
    line->setFont(style::font(15));
    line->setMinimumHeight(40);
    line->setStyleSheet(style::entry());
    return line;
}

}  // namespace kestro
