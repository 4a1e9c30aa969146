#pragma once

#include <QLabel>
#include <QString>

namespace kestro {

// A label that shows its text as it is, never as markup: text from outside
// (the server's records, a QR code, the network search, a file) cannot
// format the screen, draw links or make the label load a picture. Every
// label of the screens is one, but the LinkLabel, whose markup the program
// writes itself.
class PlainLabel : public QLabel {
  public:
    explicit PlainLabel(QWidget* parent = nullptr) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
    }
    PlainLabel(const QString& text, QWidget* parent) : PlainLabel(parent) { setText(text); }
};

}  // namespace kestro
