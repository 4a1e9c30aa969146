#include "ui/widgets/link_label.h"

#include <utility>

namespace kestro {

LinkLabel::LinkLabel(const QString& html, QString href, QWidget* parent)
    : QLabel(html, parent), href_(std::move(href)) {
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setFocusPolicy(Qt::TabFocus);
}

void LinkLabel::activate() {
    emit linkActivated(href_);
}

}  // namespace kestro
