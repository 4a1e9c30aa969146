#include "ui/panels/capture_keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <spdlog/spdlog.h>

namespace kestro {

namespace {

bool is_capture_key(int key) {
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

bool KeyPresses::press(int key, std::uint64_t timestamp_ms, bool auto_repeat) {
    const bool was_down = !down_.insert(key).second;
    if (auto_repeat || was_down)
        return false;
    const auto released = released_at_.find(key);
    const bool repeat =
        timestamp_ms != 0 && released != released_at_.end() && released->second != 0 &&
        timestamp_ms >= released->second &&
        timestamp_ms - released->second <= static_cast<std::uint64_t>(REPEAT_GAP.count());
    return !repeat;
}

void KeyPresses::release(int key, std::uint64_t timestamp_ms, bool auto_repeat) {
    if (auto_repeat)
        return;
    down_.erase(key);
    released_at_[key] = timestamp_ms;
}

void KeyPresses::reset() {
    down_.clear();
    released_at_.clear();
}

CaptureKeys::CaptureKeys(QWidget* screen, QWidget* capture_button)
    : QObject(screen), screen_(screen), capture_button_(capture_button) {
    qApp->installEventFilter(this);
    // Qt moves the focus off a button that is disabled, as Capture is while
    // an attempt runs: it gets it back afterwards, unless someone moved it
    // on meanwhile.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        focus_lent_to_ = old == capture_button_ && !capture_button_->isEnabled() ? now : nullptr;
    });
}

CaptureKeys::~CaptureKeys() {
    qApp->removeEventFilter(this);
}

bool CaptureKeys::in_screen(QObject* watched) const {
    return watched->isWidgetType() && screen_->isVisible() &&
           static_cast<QWidget*>(watched)->window() == screen_->window();
}

bool CaptureKeys::takes_keys() const {
    // Another button (Re-Register) keeps Space and Enter for itself, unless
    // it only holds the focus that Capture lent it while an attempt runs: a
    // second press then must not open its question.
    const QWidget* focus = QApplication::focusWidget();
    return focus == nullptr || focus == capture_button_ || focus == focus_lent_to_ ||
           qobject_cast<const QAbstractButton*>(focus) == nullptr;
}

bool CaptureKeys::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ApplicationStateChange:
        case QEvent::WindowDeactivate:
            presses_.reset();
            return false;
        case QEvent::EnabledChange:
            if (watched == capture_button_ && capture_button_->isEnabled() && focus_lent_to_ &&
                QApplication::focusWidget() == focus_lent_to_) {
                focus_lent_to_ = nullptr;
                capture_button_->setFocus(Qt::OtherFocusReason);
            }
            return false;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            break;
        default:
            return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!is_capture_key(key->key()) || key->modifiers() & ~Qt::KeypadModifier ||
        !in_screen(watched))
        return false;
    // Taken at its first delivery (to the focus widget, or the window), the
    // event never goes on to the parents; the focused Capture button never
    // clicks on its own as well.
    // A keypad's Enter is the door's key: it captures wherever the focus
    // is, and never opens the question of a button that kept the focus.
    const bool keypad = (key->modifiers() & Qt::KeypadModifier) != 0;
    if (event->type() == QEvent::KeyPress) {
        if (!keypad && !takes_keys())
            return false;
        if (presses_.press(key->key(), key->timestamp(), key->isAutoRepeat())) {
            emit capture_pressed();
        } else {
            // Why a press did nothing, for whoever reads the log of a door
            // whose key "does not work".
            spdlog::debug("Capture key {} taken as the same press (held, or repeated)", key->key());
        }
        return true;
    }
    // A release counts wherever the focus went meanwhile (Qt moves it off
    // Capture while an attempt runs).
    presses_.release(key->key(), key->timestamp(), key->isAutoRepeat());
    return keypad || takes_keys();
}

}  // namespace kestro
