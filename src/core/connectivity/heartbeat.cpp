/*
 * Probes the network in a loop on a background thread and, while it is reachable and the session
 * has a device, reports that device to the server from time to time. Each pass of ping() writes
 * the network flag, may call report(), then sleeps in State::wait(). The thread shares ownership
 * of State, so it may run on after the Heartbeat is gone; dispose() only tells it to stop, and
 * wait_finished() waits for its end.
 */
#include "core/connectivity/heartbeat.h"

#include <spdlog/spdlog.h>

#include "core/connectivity/network_util.h"
#include "core/util/log.h"
#include "core/util/thread_name.h"

namespace kestro {

// Held by the Heartbeat and by its thread. The session and data service are plain references, so
// both must outlive the thread and not just the Heartbeat.
struct Heartbeat::State {
    State(Runtime& r, Session& s, DataService& d, std::shared_ptr<ObservableBool> network,
          std::shared_ptr<ObservableBool> server, std::function<void()> settings,
          HeartbeatOptions o)
        : runtime(r),
          session(s),
          data_service(d),
          bool_network(std::move(network)),
          bool_server_connection(std::move(server)),
          update_settings_callback(std::move(settings)),
          options(std::move(o)) {}

    Runtime& runtime;  // outlives the thread, which it joins
    Session& session;
    DataService& data_service;
    std::shared_ptr<ObservableBool> bool_network;
    std::shared_ptr<ObservableBool> bool_server_connection;
    std::function<void()> update_settings_callback;
    HeartbeatOptions options;

    std::atomic<bool> active = true;
    std::atomic<bool> finished = false;
    std::mutex mutex;
    std::condition_variable ping_event;
    // Set by dispose() and never cleared, so a wait that begins after dispose() returns at once.
    bool ping_event_set = false;
    std::condition_variable ended;  // finished became true
    // When the last report began; empty until the first, which therefore goes out without delay.
    // Like not_before, it is touched by the heartbeat thread alone and needs no lock.
    std::optional<std::chrono::system_clock::time_point> ping_time;
    // A server that answered 503 or 429 with Retry-After: no report before.
    std::optional<std::chrono::system_clock::time_point> not_before;

    void wait() {
        std::unique_lock lock(mutex);
        ping_event.wait_for(lock, options.wait, [this] { return ping_event_set; });
    }
    // Flags are written only when the value changes, and never after dispose.
    void write(ObservableBool& flag, bool value) {
        if (active && flag.get() != value)
            flag.set(value);
    }
};

Heartbeat::Heartbeat(Runtime& runtime, Session& session, DataService& data_service,
                     std::shared_ptr<ObservableBool> bool_network,
                     std::shared_ptr<ObservableBool> bool_server_connection,
                     std::function<void()> update_settings_callback, HeartbeatOptions options)
    : state_(std::make_shared<State>(runtime, session, data_service, std::move(bool_network),
                                     std::move(bool_server_connection),
                                     std::move(update_settings_callback), std::move(options))) {
    // The loop calls probe unchecked, and calling an empty std::function throws.
    if (!state_->options.probe)
        state_->options.probe = is_connected;
}

Heartbeat::~Heartbeat() {
    dispose();
}

void Heartbeat::start() {
    // The lambda captures the shared state and not this, which may be destroyed while the thread
    // still runs.
    state_->runtime.keep_until_exit("heartbeat", [state = state_] { ping(state); });
}

void Heartbeat::dispose() {
    state_->active = false;
    // Setting the flag under the mutex keeps the wake-up from falling between the waiter's check
    // and its sleep. A second call, as from the destructor, changes nothing.
    std::lock_guard lock(state_->mutex);
    state_->ping_event_set = true;
    state_->ping_event.notify_all();
}

bool Heartbeat::wait_finished(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    // True at once when the loop has already ended. If start() was never called, the whole timeout
    // passes and the result is false.
    return state_->ended.wait_for(lock, timeout, [this] { return state_->finished.load(); });
}

bool Heartbeat::active() const {
    return state_->active;
}

bool Heartbeat::finished() const {
    return state_->finished;
}

void Heartbeat::ping(const std::shared_ptr<State>& state) {
    // Its destructor marks the end however ping() is left, by return or by exception, so
    // wait_finished() need not know the reason.
    struct Finish {
        State& state;
        ~Finish() {
            std::lock_guard lock(state.mutex);
            state.finished = true;
            state.ended.notify_all();
        }
    } finish{*state};
    while (state->active) {
        const bool reachable = state->options.probe();
        state->write(*state->bool_network, reachable);
        // Without a network the server cannot count as connected, and no report will run in this
        // pass to say so.
        if (!state->bool_network->get() && state->bool_server_connection->get()) {
            state->write(*state->bool_server_connection, false);
        }
        const auto view = state->session.device_view();
        if (state->active && state->bool_network->get() && view && view->device) {
            const auto now = state->options.clocks.wall();
            // Both limits must have passed. With report_every at 60 s, a Retry-After of 10 s
            // changes nothing, while one of 300 s holds reports back for 300 s.
            const bool asked_to_wait = state->not_before && now < *state->not_before;
            if (!asked_to_wait &&
                (!state->ping_time || now - *state->ping_time > state->options.report_every)) {
                report(*state, *view->device);
            }
        }
        if (!state->active)
            break;
        state->wait();
    }
    spdlog::info("Stopping Test ping Thread");
}

void Heartbeat::report(State& state, const Device& device) {
    // Taken before the call, so a failed report also counts and the next one waits for
    // report_every instead of following on the next pass.
    state.ping_time = state.options.clocks.wall();
    spdlog::info("Ping update");
    try {
        // The device as read once for this pass: the session may be cleared
        // (Re-Register) at any moment.
        const auto response = state.data_service.update_device(device);
        if (!state.active)
            return;  // disposed during the call: the reply is dropped
        if (response.success()) {
            const bool updated = state.session.update_device(response.returnValue);
            spdlog::info("Updates from server {}", logging::bool_text(updated));
            state.write(*state.bool_server_connection, true);
            if (updated && state.active) {
                // With no dispatcher the callback runs on this thread, and an exception from it
                // ends in the handlers below.
                if (const auto& dispatcher = state.runtime.ui()) {
                    dispatcher->post(state.update_settings_callback);
                } else {
                    state.update_settings_callback();
                }
            }
        } else {
            state.write(*state.bool_server_connection, false);
        }
    } catch (const DeviceNotRegistered& e) {
        if (!state.active)
            return;
        if (const auto wait = e.retry_after()) {
            // Counted from the start of the report, not from the reply: begun at 12:00:00 and
            // answered at 12:00:05 with 30 s, it gives 12:00:30.
            state.not_before = *state.ping_time + *wait;
            spdlog::info("The server asked for the next report in {} s", wait->count());
        }
        spdlog::warn("Device not registered");
        state.write(*state.bool_server_connection, false);
    } catch (const CannotConnectServer&) {
        if (!state.active)
            return;
        spdlog::warn("Cannot connect to server");
        state.write(*state.bool_server_connection, false);
    } catch (const std::exception& e) {
        if (!state.active)
            return;
        // Unlike the two handlers above, this one leaves the server flag as it was.
        spdlog::error("Failed to update device {}", e.what());
        spdlog::error("{}", e.what());
    }
}

}  // namespace kestro
