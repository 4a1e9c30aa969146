#include "core/state/kiosk_status.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

TEST(KioskStatus, OneLineForTheServiceManager) {
    const struct {
        KioskStatus status;
        const char* line;
    } cases[] = {
        {{.registered = false,
          .server_online = true,
          .serves = "X",
          .camera_ok = true,
          .waiting = 4},
         "Not registered"},
        {{.registered = true,
          .server_online = true,
          .serves = "FRONT-DESK",
          .camera_ok = true,
          .waiting = 3},
         "Online \u00b7 FRONT-DESK \u00b7 camera ok \u00b7 3 punches waiting"},
        {{.registered = true,
          .server_online = false,
          .serves = "Ann Lee",
          .camera_ok = false,
          .waiting = 1},
         "Offline \u00b7 Ann Lee \u00b7 no camera \u00b7 1 punch waiting"},
        {{.registered = true, .server_online = true, .serves = "", .camera_ok = true, .waiting = 0},
         "Online \u00b7 camera ok \u00b7 no punches waiting"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(status_line(c.status), c.line);
}

}  // namespace
}  // namespace kestro
