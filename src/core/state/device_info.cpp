/*
 * Describes this computer as a new, unregistered device with one face peripheral, from what uname
 * reports and a fresh UUID.
 */
#include "core/state/device_info.h"
#include "core/util/uuid.h"

#include <sys/random.h>
#include <sys/utsname.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace kestro {

Device get_new_device() {
    // Zeroed so that the names are empty strings should uname fail.
    utsname names{};
    uname(&names);
    // Device code, hardware id and peripheral code all carry this value, which ties them together.
    const std::string uuid = new_uuid4();
    const std::string host = names.nodename;
    Peripheral face;
    face.peripheralName = host + "-Face";
    face.peripheralCode = "FACE_" + uuid;
    face.peripheralType = "FACE";

    Device device;
    device.registered = false;
    device.application = "BIO_ATTENDANCE";
    device.osVersion = std::string(names.version);
    device.operatingSystem = std::string(names.sysname);
    device.appVersion = "1.0";
    device.networkid = nullptr;
    device.deviceId = nullptr;
    device.deviceCode = uuid;
    device.description = host;
    device.hardwareId = uuid;
    device.peripherals = {face};
    return device;
}

}  // namespace kestro
