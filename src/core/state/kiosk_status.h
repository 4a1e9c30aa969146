#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace kestro {

// What the kiosk shows, for the service manager's status line.
struct KioskStatus {
    bool registered = false;
    bool server_online = false;
    // Whom the kiosk serves, as its footer says: the assigned user's name,
    // the group's code or "All Users".
    std::string serves;
    bool camera_ok = false;
    std::size_t waiting = 0;      // punches kept until the server is back
    std::size_t unconfirmed = 0;  // punches set aside for the operator
    std::size_t refused = 0;      // kept punches the server refused after "Saved"
    // The server's clock minus the kiosk's, when this boot has a reading.
    std::optional<std::chrono::milliseconds> clock_offset;
};

// The status in one line, as `systemctl status` shows it: "Not registered",
// or "Online · FRONT-DESK · camera ok · 3 punches waiting · 1 unconfirmed ·
// clock +2 s" (unconfirmed and refused punches only when there are any), the
// clock part saying how far the kiosk's clock is ahead of the server's.
std::string status_line(const KioskStatus& status);

}  // namespace kestro
