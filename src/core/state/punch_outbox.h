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

namespace kestro {

class ServerClock;

// A face event that could not reach the server, as it was taken.
struct KeptPunch {
    std::vector<std::uint8_t> jpeg;  // as it would have been sent
    std::string time;                // local wall-clock "%Y-%m-%d %H:%M:%S" at the capture
    long timezone = 0;               // standard offset east of UTC, seconds, at the capture
    std::string device_code;
    std::int64_t captured_at = 0;  // wall clock, seconds since the epoch
    // The capture's boot and CLOCK_BOOTTIME (ms; -1: unknown), and the
    // correction by the server's clock that `time` carries (ms).
    std::string boot_id;
    std::int64_t boot_time = -1;
    std::int64_t offset = 0;
    std::string id;  // set by the outbox: the oldest sorts first
};

// Punches kept until the server has them, oldest first. Each is one file in
// `folder` (0700; files 0600, written atomically), sealed with AES-256-GCM
// under `key`; the file name is bound into the seal, so a file renamed or
// changed does not open. Without a key (no usable Secret Service to keep it)
// or without a folder, punches are kept in memory for the run only.
//
// A punch is sent at most once: it is marked in flight on disk before it
// goes (a "<id>.sending" file), and once it has left for good its id is
// remembered in the "answered" file (the latest ANSWERED_KEPT). A punch
// found in flight that this outbox did not mark (a crash or a stop
// mid-send) may have reached the server, and one whose id is remembered (a
// file restored) has; both are deleted unsent with a warning.
// Thread-safe.
class PunchOutbox {
  public:
    using Key = std::array<std::uint8_t, 32>;
    using Clock = std::chrono::system_clock;

    struct Options {
        std::filesystem::path folder;  // empty: memory only
        std::optional<Key> key;        // none: memory only
        std::size_t max_count = 1000;
        std::chrono::hours max_age{24};
        std::function<Clock::time_point()> now = [] { return Clock::now(); };
        // Ages count with the boot clock within a punch's boot, and with the
        // server's clock across boots; none: with the wall clock.
        std::shared_ptr<const ServerClock> clock;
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
    // Moves every kept punch file of `folder` into `to` (0700), unopened:
    // the punches of a key that is gone. Returns how many moved.
    static std::size_t move_all(const std::filesystem::path& folder,
                                const std::filesystem::path& to);

    bool on_disk() const { return on_disk_; }

    // Keeps `punch`; false (and nothing kept) when the outbox is full or the
    // punch cannot be written.
    bool keep(KeptPunch punch);
    // The oldest punch still kept. Punches older than max_age (counted
    // without trusting the wall clock where the boot clock or the server's
    // clock can tell) are deleted
    // first, with one warning each naming their local time; so are a file
    // that does not open, one already answered and one left in flight.
    std::optional<KeptPunch> oldest();
    // About to be sent: marked in flight on disk first. False (not to be
    // sent now) when the mark cannot be written.
    bool mark_in_flight(const std::string& id);
    // Certainly not sent: no longer in flight, kept as it was.
    void unmark(const std::string& id);
    // Answered, refused, or possibly received: gone for good, its id
    // remembered. A file that cannot be deleted is reported.
    void remove(const std::string& id);
    std::size_t count();
    // When the oldest punch still kept was kept (the wall clock then, from
    // its name; nothing is opened); none when none is kept.
    std::optional<Clock::time_point> oldest_kept_at();
    // Deletes every punch (unregistering).
    void clear();

  private:
    std::filesystem::path file_of(const std::string& id) const;
    std::filesystem::path marker_of(const std::string& id) const;
    std::optional<KeptPunch> open_file(const std::string& id);
    std::vector<std::string> ids_locked();
    Clock::duration age(const KeptPunch& punch) const;
    void load_answered();
    void remember_locked(const std::string& id);
    void forget_answered_beyond(std::size_t kept);
    void remove_locked(const std::string& id);

    Options options_;
    bool on_disk_ = false;
    std::mutex mutex_;
    std::map<std::string, KeptPunch> memory_;  // when not on disk
    std::uint64_t sequence_ = 0;
    std::set<std::string> in_flight_;  // marked by this outbox
    std::set<std::string> answered_;
    std::deque<std::string> answered_order_;
};

}  // namespace kestro
