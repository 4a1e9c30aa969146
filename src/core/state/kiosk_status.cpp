/*
 * Turns a status snapshot into one line of text for the service manager, leaving out optional
 * parts that have nothing to report.
 */
#include "core/state/kiosk_status.h"

#include "core/state/server_clock.h"

namespace kestro {

std::string status_line(const KioskStatus& status) {
    if (!status.registered)
        return "Not registered";
    constexpr const char* SEPARATOR = " \u00b7 ";
    std::string line = status.server_online ? "Online" : "Offline";
    if (!status.serves.empty())
        line += SEPARATOR + status.serves;
    line += SEPARATOR;
    line += status.camera_ok ? "camera ok" : "no camera";
    line += SEPARATOR;
    if (status.waiting == 0) {
        line += "no punches waiting";
    } else if (status.waiting == 1) {
        line += "1 punch waiting";
    } else {
        line += std::to_string(status.waiting) + " punches waiting";
    }
    if (status.unconfirmed > 0)
        line += SEPARATOR + std::to_string(status.unconfirmed) + " unconfirmed";
    if (status.refused > 0)
        line += SEPARATOR + std::to_string(status.refused) + " refused after saving";
    if (status.clock_offset) {
        // How far the kiosk's clock is ahead of the server's.
        line += SEPARATOR;
        line += "clock ";
        const std::string amount = duration_text(*status.clock_offset);
        // The offset is server minus kiosk, so the sign is turned round: +2000 ms means the kiosk
        // is behind and shows a minus. An amount given as "0 s" takes the plus, so "-0 s" is not
        // shown.
        line += status.clock_offset->count() > 0 && amount != "0 s" ? "-" : "+";
        line += amount;
    }
    return line;
}

}  // namespace kestro
