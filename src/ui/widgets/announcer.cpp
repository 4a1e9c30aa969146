#include "ui/widgets/announcer.h"

#include <QAccessible>

namespace kestro {

Announcer::Announcer(QWidget* parent) : PlainLabel(parent) {
    setObjectName("Announcer");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 1, 1);
    hide();
    pending_.setSingleShot(true);
    connect(&pending_, &QTimer::timeout, this, &Announcer::announce);
}

void Announcer::say(const QString& text) {
    wanted_ = text;
    if (pending_.isActive())
        return;  // goes out with the pending one, as the newest text
    if (text.isEmpty() || text == accessibleName())
        return;
    const auto gap = static_cast<qint64>(MIN_GAP.count());
    if (since_last_.isValid() && since_last_.elapsed() < gap) {
        pending_.start(static_cast<int>(gap - since_last_.elapsed()));
        return;
    }
    announce();
}

void Announcer::hold() {
    since_last_.start();
}

void Announcer::announce() {
    // A change and back again within the gap is no change.
    if (wanted_.isEmpty() || wanted_ == accessibleName())
        return;
    setAccessibleName(wanted_);
    setText(wanted_);
    since_last_.start();
    // An alert is read out when it shows.
    hide();
    show();
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    emit announced(wanted_);
}

}  // namespace kestro
