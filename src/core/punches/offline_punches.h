#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/config/preference.h"
#include "core/model/model.h"
#include "core/punches/punch_outbox.h"
#include "core/punches/punch_sender.h"
#include "core/threading/runtime.h"
#include "core/util/translatable.h"

namespace kestro {

class DataService;
class ServerClock;
class Session;

inline constexpr const char* PUNCH_SAVED_TEXT = KESTRO_TRANSLATABLE("kestro::Messages", "Saved");
inline constexpr const char* PUNCH_NOT_CONFIRMED_TEXT = KESTRO_TRANSLATABLE(
    "kestro::Messages", "Not yet confirmed: it will be sent when the server is back");
inline constexpr const char* PUNCH_IN_MEMORY_TEXT = KESTRO_TRANSLATABLE(
    "kestro::Messages",
    "Not yet confirmed: it will be sent if the server is back before the kiosk restarts");
inline constexpr const char* OUTBOX_FOLDER = "outbox";
// Beside the outbox: kept punches whose key is gone, moved there unopened.
inline constexpr const char* UNOPENED_FOLDER = "outbox-unopened";

// The time a kept punch is sent with: the one it was kept with, or, when a
// reading of the server's clock in the punch's boot puts its capture more
// than a few seconds elsewhere, that.
std::string time_to_send(const KeptPunch& punch, const ServerClock* clock);

// The key of the session's kept punches, as the credential store holds it;
// none when it holds none (or cannot be asked). Never makes one.
std::optional<PunchOutbox::Key> stored_punch_key(Session& session);

struct OfflinePunchOptions {
    bool enabled = preference::offline_punches();  // or the server's OFFLINE_PUNCHES "true"
    std::size_t max_count = preference::offline_max();
    std::chrono::hours max_age{preference::offline_hours()};
    // The outbox's and the sender's (retry.clocks is set from it).
    Clocks clocks;
    PunchSender::Options retry;
};

// The punches of one registration that never reached the server: kept in
// the outbox under the data folder, sealed with a key that lives in the
// credential store beside the device credentials, and sent again by a
// PunchSender. Without a store that outlasts the run (no usable Secret
// Service) the punches are kept in memory for the run, and the log says so.
// Thread-safe.
class OfflinePunches {
  public:
    // Run on the thread that changed them (sender, capture): the punches in
    // each state; a kept punch the server has recorded for a person (the
    // listener may call the server from there, e.g. for the person's photo).
    struct Listeners {
        std::function<void(const PunchCounts& counts)> count_changed;
        std::function<void(const KeptPunch& punch, const EventReport& report)> sent;
    };

    OfflinePunches(Runtime& runtime, Session& session, DataService& data_service,
                   OfflinePunchOptions options = {}, Listeners listeners = {});
    ~OfflinePunches();
    OfflinePunches(const OfflinePunches&) = delete;
    OfflinePunches& operator=(const OfflinePunches&) = delete;

    // Off the calling thread: opens the outbox when punches are on or an
    // earlier run left some, and starts sending them.
    void start();
    // Whether a face event that never reached the server is kept now.
    bool enabled() const;
    enum class Kept { on_disk, in_memory };
    // Keeps such a punch and schedules its sending; nothing when it cannot be
    // (off, full, discarded). May wait for the credential store: never on
    // the UI thread.
    std::optional<Kept> keep(KeptPunch punch);
    // Keeps a punch whose request may have reached the server (a live
    // capture without a usable answer), set aside as unconfirmed for the
    // operator, whether or not punches are kept otherwise; nothing when it
    // cannot be (discarded, not writable).
    std::optional<Kept> keep_unconfirmed(KeptPunch punch, const std::string& reason);
    std::size_t waiting() const;
    PunchCounts counts() const;
    // When the oldest punch waiting was kept; none when none waits.
    std::optional<std::chrono::system_clock::time_point> oldest_kept_at() const;
    // A server exchange has just succeeded: send now. Returns at once.
    void server_reachable();
    // Sending ends after the exchange under way.
    void stop();
    // Deletes every kept punch (unregistering) and stops.
    void discard();
    // Deletes the punch files of the data folder `data_directory`, kept, in
    // flight or set aside: what discard() does to the files, for an
    // unregistering that the exit cut short, when no OfflinePunches is left.
    static void delete_files(const std::string& data_directory);

  private:
    struct State;
    static void open(const std::shared_ptr<State>& state);
    static void count_changed(State& state);
    std::shared_ptr<State> state_;
};

}  // namespace kestro
