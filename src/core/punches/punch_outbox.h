#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/punches/punch_file.h"
#include "core/util/clocks.h"

namespace kestro {

class ServerClock;

// The kept punches in each state, for the footer, STATUS= and the metrics.
struct PunchCounts {
    std::size_t waiting = 0;      // kept, to be sent
    std::size_t unconfirmed = 0;  // may have been recorded: set aside for the operator
    // Kept, then refused by the server (after the person was told "Saved"),
    // since the kiosk started.
    std::size_t refused = 0;
    bool operator==(const PunchCounts&) const = default;
};

// A kept punch as the operator's listing shows it: no picture, no person.
struct KeptPunchEntry {
    enum class State { kept, in_flight, unconfirmed };
    std::string id;
    std::uint64_t sequence = 0;
    State state = State::kept;
    std::string time;    // the capture's local time; empty when the punch does not open
    std::string reason;  // why an unconfirmed punch was set aside
};
const char* state_name(KeptPunchEntry::State state);

// Punches kept until the server has them, in the order they were kept. Each
// is one file in `folder` (0700; files 0600, written atomically), sealed with
// AES-256-GCM under `key`; the id is bound into the seal, so a file renamed
// or changed does not open. Without a key (no usable Secret Service to keep
// it) or without a folder, punches are kept in memory for the run only.
//
// A punch is sent at most once behind anyone's back, and never silently
// dropped:
// - kept ("<id>.punch"): waiting to be sent;
// - in flight ("<id>.sending" beside it): marked once its request is about
//   to be written on an established connection;
// - answered: deleted, its id remembered in the "answered" file (the latest
//   ANSWERED_KEPT) and its sequence in the high-water mark kept with the key;
// - unconfirmed ("<id>.unconfirmed" beside it, holding the reason): its
//   request may have reached the server (no usable answer, a mark found at
//   start that this outbox did not write, a punch restored from a copy of the
//   folder whose sequence is at or below the high-water mark). Never sent
//   again by itself, and deleted only at the age bound: the operator resends
//   it once ("<id>.resend") or discards it.
// Kept and unconfirmed punches alike expire after max_age, with a warning.
// Thread-safe; the operator's commands (the static functions) may run from
// another process beside it.
class PunchOutbox {
  public:
    using Key = punch_file::Key;
    using Clock = std::chrono::system_clock;

    struct Options {
        std::filesystem::path folder;  // empty: memory only
        std::optional<Key> key;        // none: memory only
        std::size_t max_count = 1000;
        std::chrono::hours max_age{24};
        Clocks clocks;  // the wall clock for ages; the steady one for checks
        // Ages count with the boot clock within a punch's boot, and with the
        // server's clock across boots; none: with the wall clock.
        std::shared_ptr<const ServerClock> clock;
        // The highest sequence answered so far, as kept with the key, outside
        // the folder: a restored folder cannot bring it back down.
        std::uint64_t answered_up_to = 0;
        // Given each higher mark once a punch is answered, in order, outside
        // the outbox's lock, to be kept with the key.
        std::function<void(std::uint64_t)> keep_answered_up_to;
    };

    explicit PunchOutbox(Options options);

    static constexpr std::size_t ANSWERED_KEPT = 10000;

    // A new random key (OpenSSL's generator).
    static Key new_key();
    // Whether `folder` holds kept punch files, opened or not.
    static bool holds_punches(const std::filesystem::path& folder);
    // Deletes every kept punch file in `folder` (unregistering), without
    // needing the key.
    static void delete_all(const std::filesystem::path& folder);
    // The operator's commands, on a folder whose kiosk may be running:
    // every punch kept there, in sending order (capture times only with the
    // key); unconfirmed punches sent once more, or deleted. Each gives how
    // many it touched.
    static std::vector<KeptPunchEntry> list(const std::filesystem::path& folder,
                                            const std::optional<Key>& key);
    static std::size_t resend_unconfirmed(const std::filesystem::path& folder);
    static std::size_t discard_unconfirmed(const std::filesystem::path& folder);
    // Moves every kept punch file of `folder` into `to` (0700), unopened:
    // the punches of a key that is gone. Returns how many moved.
    static std::size_t move_all(const std::filesystem::path& folder,
                                const std::filesystem::path& to);

    bool on_disk() const { return on_disk_; }

    // Keeps `punch` under the next sequence; false (and nothing kept, with
    // an error line) when the outbox is full or the punch cannot be written.
    bool keep(KeptPunch punch);
    // Keeps a punch whose request may have reached the server (a live
    // capture without a usable answer) straight as unconfirmed.
    bool keep_unconfirmed(KeptPunch punch, const std::string& reason);
    // The first punch to send. On the way, punches older than max_age
    // (counted without trusting the wall clock where the boot clock or the
    // server's clock can tell) are deleted unsent, and so is a file that
    // does not open or one whose answer is remembered, each with a warning
    // naming its local time; one left in flight by an earlier run, or
    // restored from a copy (at or below the high-water mark), is set aside
    // as unconfirmed.
    std::optional<KeptPunch> oldest();
    // True once after oldest() deleted or set aside punches on its way: the
    // counts changed without a send.
    bool take_sorted_out();
    // Its request is about to be written: marked in flight on disk first.
    // False (not to be sent now) when the mark cannot be written.
    bool mark_in_flight(const std::string& id);
    // Certainly not sent: no longer in flight, kept as it was.
    void unmark(const std::string& id);
    // Answered or refused for good: gone, its id and sequence remembered. A
    // file that cannot be deleted is reported.
    void remove(const std::string& id);
    // May have been recorded: set aside as unconfirmed, with the reason.
    void set_aside(const std::string& id, const std::string& reason);
    // Punches waiting to be sent (unconfirmed ones apart).
    std::size_t count();
    std::size_t unconfirmed_count();
    // When the first punch waiting was kept (its file's time; nothing is
    // opened); none when none waits.
    std::optional<Clock::time_point> oldest_kept_at();
    // Deletes every punch (unregistering).
    void clear();

  private:
    // The folder's punches: waiting and unconfirmed ids, each in sending order.
    struct Scan {
        std::vector<std::string> waiting;
        std::vector<std::string> unconfirmed;
    };

    std::filesystem::path file_of(const std::string& id) const;
    std::filesystem::path marker_of(const std::string& id, const char* suffix) const;
    std::optional<KeptPunch> open_file(const std::string& id);
    Scan scan_locked();
    Clock::duration age(const KeptPunch& punch) const;
    void load_answered();
    void remember_locked(const std::string& id);
    void forget_answered_beyond(std::size_t kept);
    void remove_locked(const std::string& id);
    bool keep_locked(KeptPunch& punch);
    void set_aside_locked(const std::string& id, const std::string& time,
                          const std::string& reason);
    bool expire_unconfirmed_locked(const std::vector<std::string>& ids);  // true: some went

    Options options_;
    bool on_disk_ = false;
    bool sorted_out_ = false;  // see take_sorted_out()
    std::mutex mutex_;
    std::map<std::string, KeptPunch> memory_;          // when not on disk
    std::map<std::string, std::string> memory_aside_;  // unconfirmed, with the reason
    std::uint64_t next_sequence_ = 1;
    std::uint64_t answered_up_to_ = 0;
    std::mutex mark_mutex_;            // keeps the high-water marks given out in order
    std::set<std::string> in_flight_;  // marked by this outbox
    std::set<std::string> answered_;
    std::deque<std::string> answered_order_;
    std::optional<std::chrono::steady_clock::time_point> unconfirmed_checked_;
};

}  // namespace kestro
