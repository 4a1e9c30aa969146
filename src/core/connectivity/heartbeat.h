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
    Heartbeat(Session& session, DataService& data_service,
              std::shared_ptr<ObservableBool> bool_network,
              std::shared_ptr<ObservableBool> bool_server_connection,
              std::function<void()> update_settings_callback, HeartbeatOptions options = {});
    ~Heartbeat();
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

    // Starts the thread; with `wait_at_exit` the process, not this object, joins it.
    void start(bool wait_at_exit = true);
    // active = false and the wake event set; does not wait for the thread.
    void dispose();
    // Waits for the thread (tests; the process uses join_exit_threads).
    void join();
    bool active() const;
    // The thread has ended.
    bool finished() const;

  private:
    struct State;
    static void ping(const std::shared_ptr<State>& state);
    static void report(State& state, const Device& device);

    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace kestro
