/*
 * Reads the kiosk's settings from KESTRO_ environment variables, with a default for each. Each
 * getter fixes its value on its first call, so a later change to the environment has no effect,
 * and the returned references stay valid while the program runs.
 */
#include "core/state/preference.h"

#include <cstdlib>

namespace kestro::preference {

namespace {

std::string env_or(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset and gives the fallback.
    return (value != nullptr && *value != '\0') ? value : fallback;
}

}  // namespace

const std::string& device_client_id() {
    static const std::string value = env_or("KESTRO_DEVICE_CLIENT_ID", "tavlum");
    return value;
}

const std::string& onboarding_client_id() {
    static const std::string value = env_or("KESTRO_ONBOARDING_CLIENT_ID", "kiosk_onboarder");
    return value;
}

const std::string& ca_bundle() {
    static const std::string value = env_or("KESTRO_CA_BUNDLE", "");
    return value;
}

const std::string& camera_source() {
    static const std::string value = env_or("KESTRO_CAMERA", "0");
    return value;
}

const std::string& discovery_address() {
    static const std::string value = env_or("KESTRO_DISCOVERY_ADDRESS", "255.255.255.255");
    return value;
}

bool face_guidance() {
    // On unless the variable is exactly 0: a value like "false" leaves it on.
    static const bool value = env_or("KESTRO_FACE_GUIDANCE", "1") != "0";
    return value;
}

const std::string& face_cascade() {
    static const std::string value =
        env_or("KESTRO_FACE_CASCADE",
               "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml");
    return value;
}

bool auto_capture() {
    // Off unless the variable is exactly 1: "true" leaves it off.
    static const bool value = env_or("KESTRO_AUTO_CAPTURE", "0") == "1";
    return value;
}

bool speak() {
    static const bool value = env_or("KESTRO_SPEAK", "0") == "1";
    return value;
}

bool fullscreen() {
    static const bool value = env_or("KESTRO_FULLSCREEN", "0") == "1";
    return value;
}

}  // namespace kestro::preference
