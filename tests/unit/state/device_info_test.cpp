/*
 * Builds two device descriptions on the same machine and checks which fields are fixed, which are
 * new on each call and which derive from others.
 */
#include "core/state/device_info.h"

#include <gtest/gtest.h>

#include <string>

namespace kestro {
namespace {

TEST(NewDevice, DescribesThisComputer) {
    const Device a = get_new_device();
    const Device b = get_new_device();
    // The code differs between calls, so it does not identify the machine by itself; a code "X"
    // also gives hardware id "X" and peripheral code "FACE_X".
    EXPECT_NE(a.deviceCode, b.deviceCode);
    EXPECT_EQ(a.hardwareId, a.deviceCode);
    EXPECT_EQ(a.appVersion, "1.0");
    EXPECT_EQ(a.application, "BIO_ATTENDANCE");
    EXPECT_EQ(a.operatingSystem, "Linux");
    EXPECT_EQ(a.registered, false);
    // Fatal on failure, because the checks below index the first peripheral.
    ASSERT_EQ(a.peripherals.size(), 1u);
    EXPECT_EQ(a.peripherals[0]->peripheralCode, "FACE_" + a.deviceCode.get<std::string>());
    EXPECT_EQ(a.peripherals[0]->peripheralName, a.description.get<std::string>() + "-Face");
    // The kernel's build version ("#1 SMP ..."), not its release number.
    EXPECT_EQ(a.osVersion.get<std::string>().rfind("#", 0), 0u);
}

}  // namespace
}  // namespace kestro
