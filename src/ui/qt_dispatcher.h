#pragma once

#include <memory>

#include "core/threading/dispatcher.h"

class QObject;
class QTimer;

namespace kestro {

// Runs posted calls in the Qt event loop of the thread that built it. Call
// shutdown() on that thread once the event loop has ended: pending and later
// calls are then dropped and waiting workers are released.
class QtDispatcher : public QueuedDispatcher {
  public:
    QtDispatcher();
    ~QtDispatcher() override;
    QtDispatcher(const QtDispatcher&) = delete;
    QtDispatcher& operator=(const QtDispatcher&) = delete;

    void shutdown();

  protected:
    void wake_locked() override;

  private:
    void pump();

    std::unique_ptr<QObject> receiver_;
    QTimer* timer_ = nullptr;  // owned by receiver_
};

}  // namespace kestro
