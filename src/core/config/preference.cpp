/*
 * Reads the installation's settings from environment variables. Each accessor keeps its value in a
 * function-local static, so the variable is read on the first call and later changes to the
 * environment go unseen. Text passes through env_or(), and numbers through positive_or(), which
 * builds on it.
 */
#include "core/config/preference.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace kestro::preference {

namespace {

// An empty variable counts as unset, so it cannot blank out a default.
std::string env_or(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return (value != nullptr && *value != '\0') ? value : fallback;
}

// A positive whole number, else `fallback`.
long long positive_or(const char* name, long long fallback) {
    const std::string text = env_or(name, "");
    long long value = 0;
    // from_chars skips no leading spaces and stops at the first character that is not a digit.
    // "24h" therefore ends before the h, fails the end check and gives the fallback, as do " 24"
    // and a number too large for long long.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1)
        return fallback;
    return value;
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
    // The test is against "0", so any other text, even "no", leaves this on.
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
    // Just the exact text "1" turns this on; "true" or "yes" leaves it off.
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

const std::string& operator_code_hash() {
    static const std::string value = env_or("KESTRO_OPERATOR_CODE_HASH", "");
    return value;
}

bool allow_plain_http() {
    static const bool value = env_or("KESTRO_ALLOW_PLAIN_HTTP", "0") == "1";
    return value;
}

bool offline_punches() {
    static const bool value = env_or("KESTRO_OFFLINE_PUNCHES", "0") == "1";
    return value;
}

std::size_t offline_max() {
    // positive_or() returns at least 1 here, so the cast to an unsigned type cannot wrap.
    static const auto value = static_cast<std::size_t>(positive_or("KESTRO_OFFLINE_MAX", 1000));
    return value;
}

int offline_hours() {
    // At most ten years: the age bound is kept in hours of a 64-bit clock.
    static const auto value =
        static_cast<int>(std::min<long long>(positive_or("KESTRO_OFFLINE_HOURS", 24), 87600));
    return value;
}

const std::string& metrics_file() {
    static const std::string value = env_or("KESTRO_METRICS_FILE", "");
    return value;
}

}  // namespace kestro::preference
