/*
 * Runs status_line over a table of states and compares the whole text, whose parts are joined by
 * middle dots. An unregistered kiosk gives just "Not registered", whatever the other fields hold.
 */
#include "core/state/kiosk_status.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

TEST(KioskStatus, OneLineForTheServiceManager) {
    // The printed clock sign is the reverse of the offset's: -2400 ms shows as "+2 s", and
    // 3,720,600 ms, or 3720 whole seconds, as "-1 h 02 min". An offset of 400 ms comes to zero
    // seconds and takes a plus.
    const struct {
        KioskStatus status;
        // An empty serves drops its part and separator.
        const char* line;
    } cases[] = {
        {{.registered = false,
          .server_online = true,
          .serves = "X",
          .camera_ok = true,
          .waiting = 4,
          .clock_offset = {}},
         "Not registered"},
        {{.registered = true,
          .server_online = true,
          .serves = "FRONT-DESK",
          .camera_ok = true,
          .waiting = 3,
          .clock_offset = std::chrono::milliseconds(-2400)},
         "Online \u00b7 FRONT-DESK \u00b7 camera ok \u00b7 3 punches waiting \u00b7 clock +2 s"},
        {{.registered = true,
          .server_online = false,
          .serves = "Ann Lee",
          .camera_ok = false,
          .waiting = 1,
          .clock_offset = std::chrono::milliseconds(3'720'600)},
         "Offline \u00b7 Ann Lee \u00b7 no camera \u00b7 1 punch waiting \u00b7 clock -1 h 02 min"},
        {{.registered = true,
          .server_online = true,
          .serves = "",
          .camera_ok = true,
          .waiting = 0,
          .clock_offset = std::chrono::milliseconds(400)},
         "Online \u00b7 camera ok \u00b7 no punches waiting \u00b7 clock +0 s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(status_line(c.status), c.line);
}

}  // namespace
}  // namespace kestro
