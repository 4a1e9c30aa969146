#include "ui/widgets/link_label.h"

namespace kestro {

LinkLabel::LinkLabel(const QString& html, const QString& href, QWidget* parent)
    : QLabel(html, parent), href_(href) {
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setFocusPolicy(Qt::TabFocus);
}

void LinkLabel::activate() {
    emit linkActivated(href_);
}

}  // namespace kestro
