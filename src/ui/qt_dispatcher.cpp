/*
 * Runs the base queue's due calls in the event loop of the thread that built the object:
 * wake_locked() queues a pump() there, and pump() sets a one-shot timer for the next call that is
 * not yet due.
 */
#include "ui/qt_dispatcher.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <thread>

namespace kestro {

QtDispatcher::QtDispatcher() : receiver_(std::make_unique<QObject>()) {
    set_ui_thread(std::this_thread::get_id());
    timer_ = new QTimer(receiver_.get());
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_, &QTimer::timeout, receiver_.get(), [this] { pump(); });
}

QtDispatcher::~QtDispatcher() {
    close();
}

void QtDispatcher::shutdown() {
    close();
    // After close() wake_locked() is never called again, so the receiver can go.
    receiver_.reset();
    timer_ = nullptr;
}

void QtDispatcher::wake_locked() {
    if (receiver_) {
        // Queued even when called on the UI thread, so pump() does not run inside the caller,
        // which would still be in the middle of posting.
        QMetaObject::invokeMethod(
            receiver_.get(), [this] { pump(); }, Qt::QueuedConnection);
    }
}

void QtDispatcher::pump() {
    const auto next = run_due();
    if (!next || !timer_)
        return;
    // The cast drops fractions, so 1 ms is added to avoid waking early: 3.7 ms becomes 3, then 4.
    // A time already past counts as 0 and gives 1 ms.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until(*next));
    timer_->start(static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0)) + 1);
}

}  // namespace kestro
