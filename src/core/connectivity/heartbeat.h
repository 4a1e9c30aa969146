#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/api/api.h"
#include "core/state/session.h"
#include "core/threading/observable.h"
#include "core/threading/runtime.h"
#include "core/util/clocks.h"
#include "core/util/time_util.h"

namespace kestro {

struct HeartbeatOptions {
    Clocks clocks;                          // the wall clock, for the report interval
    std::function<bool()> probe;            // is_connected when empty
    std::chrono::milliseconds wait{5000};   // longest pause between passes
    std::chrono::seconds report_every{60};  // a report needs strictly more than this
};

// Reports the device to the server about once a minute, merges the server's
// view into the session and drives the two connectivity flags.
class Heartbeat {
  public:
    Heartbeat(Runtime& runtime, Session& session, DataService& data_service,
              std::shared_ptr<ObservableBool> bool_network,
              std::shared_ptr<ObservableBool> bool_server_connection,
              std::function<void()> update_settings_callback, HeartbeatOptions options = {});
    ~Heartbeat();
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

    // Starts its thread, one the runtime's exit waits for (bounded); it ends
    // within its current pass once disposed, also after this object has gone.
    void start();
    // active = false and the wake event set; does not wait for the thread.
    void dispose();
    // Waits up to `timeout` for the thread to end; false if it has not.
    bool wait_finished(std::chrono::milliseconds timeout);
    bool active() const;
    // The thread has ended.
    bool finished() const;

  private:
    struct State;
    static void ping(const std::shared_ptr<State>& state);
    static void report(State& state, const Device& device);

    std::shared_ptr<State> state_;
};

}  // namespace kestro
