#include "ui/widgets/link_label.h"

#include <QKeyEvent>

#include <utility>

namespace kestro {

LinkLabel::LinkLabel(const QString& html, QString href, QWidget* parent)
    : QLabel(html, parent), href_(std::move(href)) {
    setTextFormat(Qt::RichText);
    // One Tab stop for the whole line (the label's own link navigation would
    // make two, the first without a visible focus); Enter and Space open it.
    setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    setFocusPolicy(Qt::TabFocus);
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (!event->isAutoRepeat())
                activate();
            event->accept();
            return;
        default:
            QLabel::keyPressEvent(event);
    }
}

void LinkLabel::activate() {
    emit linkActivated(href_);
}

}  // namespace kestro
