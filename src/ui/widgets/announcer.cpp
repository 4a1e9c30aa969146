#include "ui/widgets/announcer.h"

#include <QAccessible>

namespace kestro {

Announcer::Announcer(QWidget* parent, std::shared_ptr<UiDispatcher> ui)
    : PlainLabel(parent), ui_(std::move(ui)), pending_(ui_, MIN_GAP, [this] { announce(); }) {
    setObjectName("Announcer");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 1, 1);
    hide();
}

void Announcer::say(const QString& text) {
    wanted_ = text;
    if (pending_.active())
        return;  // goes out with the pending one, as the newest text
    if (text.isEmpty() || text == accessibleName())
        return;
    if (last_) {
        const auto since = ui_->now() - *last_;
        if (since < MIN_GAP) {
            pending_.start(std::chrono::ceil<std::chrono::milliseconds>(MIN_GAP - since));
            return;
        }
    }
    announce();
}

void Announcer::hold() {
    last_ = ui_->now();
}

void Announcer::announce() {
    // A change and back again within the gap is no change.
    if (wanted_.isEmpty() || wanted_ == accessibleName())
        return;
    setAccessibleName(wanted_);
    setText(wanted_);
    last_ = ui_->now();
    // An alert is read out when it shows.
    hide();
    show();
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    emit announced(wanted_);
}

}  // namespace kestro
