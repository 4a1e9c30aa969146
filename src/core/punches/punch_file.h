#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestro {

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
    // Set by the outbox. The sequence only grows, whatever the wall clock
    // does: punches go in its order. The id starts with it (20 digits), so
    // sorted ids are in sending order.
    std::string id;
    std::uint64_t sequence = 0;
    // The operator asked for this unconfirmed punch to be sent once more.
    bool resend = false;
};

// A kept punch's file: the sealing and the format, apart from where the
// files lie and what their names say (see PunchOutbox).
namespace punch_file {

using Key = std::array<std::uint8_t, 32>;

// A new random key (OpenSSL's generator).
Key new_key();

// "KPN1" | IV | AES-256-GCM(plain) | tag, with "KPN1" and the id as
// additional data: a file renamed to another id, or changed, does not open.
std::string seal(const Key& key, const std::string& id, const std::string& plain);
// The plain text, or nullopt when the seal does not open.
std::optional<std::string> unseal(const Key& key, const std::string& id, const std::string& sealed);

// The plain text of a punch: the header's length (4 bytes, big-endian), the
// header JSON (time, timezone, deviceCode, capturedAt, bootId, bootTime,
// offset), the JPEG bytes.
std::string encode(const KeptPunch& punch);
// The punch `id` from its plain text; nullopt when it is not one.
std::optional<KeptPunch> decode(const std::string& plain, const std::string& id);

// A new punch's id: its sequence (20 digits) and a random part, so that two
// outboxes never name two punches alike and sorted ids are in sending order.
std::string new_id(std::uint64_t sequence);
// The sequence an id starts with. Ids of earlier versions start with their
// keeping time in nanoseconds, which orders them the same way, before any
// punch kept since.
std::uint64_t sequence_of(std::string_view id);

}  // namespace punch_file

}  // namespace kestro
