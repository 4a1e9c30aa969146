#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

namespace kestro::test {

// Runs the event loop until `condition` holds or `timeout_ms` passes.
template <typename Condition>
bool wait_until(Condition condition, int timeout_ms = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Runs the event loop for `ms` milliseconds.
inline void wait_ms(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace kestro::test
