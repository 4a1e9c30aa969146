#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kestro {

// A face event that could not reach the server, as it was taken.
struct KeptPunch {
    std::vector<std::uint8_t> jpeg;  // as it would have been sent
    std::string time;                // local wall-clock "%Y-%m-%d %H:%M:%S" at the capture
    long timezone = 0;               // standard offset east of UTC, seconds, at the capture
    std::string device_code;
    std::int64_t captured_at = 0;  // seconds since the epoch, for the age bound
    std::string id;                // set by the outbox: the oldest sorts first
};

// Punches kept until the server has them, oldest first. Each is one file in
// `folder` (0700; files 0600, written atomically), sealed with AES-256-GCM
// under `key`; the file name is bound into the seal, so a file renamed or
// changed does not open. Without a key (no usable Secret Service to keep it)
// or without a folder, punches are kept in memory for the run only.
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
    };

    explicit PunchOutbox(Options options);

    // A new random key (OpenSSL's generator).
    static Key new_key();
    // Whether `folder` holds kept punch files, opened or not.
    static bool holds_punches(const std::filesystem::path& folder);
    // Deletes every kept punch file in `folder` (unregistering), without
    // needing the key.
    static void delete_all(const std::filesystem::path& folder);

    bool on_disk() const { return on_disk_; }

    // Keeps `punch`; false (and nothing kept) when the outbox is full.
    bool keep(KeptPunch punch);
    // The oldest punch still kept. Punches older than max_age are deleted
    // first, with one warning each naming their local time; a file that does
    // not open is deleted with one warning.
    std::optional<KeptPunch> oldest();
    // The server has it (or refused it): gone for good.
    void remove(const std::string& id);
    std::size_t count();
    // Deletes every punch (unregistering).
    void clear();

  private:
    std::filesystem::path file_of(const std::string& id) const;
    std::optional<KeptPunch> open_file(const std::string& id);
    std::vector<std::string> ids_locked();
    bool expired(const KeptPunch& punch) const;

    Options options_;
    bool on_disk_ = false;
    std::mutex mutex_;
    std::map<std::string, KeptPunch> memory_;  // when not on disk
    std::uint64_t sequence_ = 0;
};

}  // namespace kestro
