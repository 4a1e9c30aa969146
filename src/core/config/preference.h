#pragma once

#include <chrono>
#include <cstddef>
#include <string>

// Time-outs and the installation's settings (OAuth client ids, CA bundle,
// camera, discovery address). The palette and font are the UI's: ui/style/palette.h.
namespace kestro::preference {

// A device call's connection and secure handshake; its longest wait for
// reply data once connected.
inline constexpr std::chrono::seconds CONNECT_TIMEOUT{5};
inline constexpr std::chrono::seconds READ_TIMEOUT{30};

// Installation settings, read once from the environment.
const std::string& device_client_id();  // KESTRO_DEVICE_CLIENT_ID, default "tavlum"
const std::string&
onboarding_client_id();                  // KESTRO_ONBOARDING_CLIENT_ID, default "kiosk_onboarder"
const std::string& ca_bundle();          // KESTRO_CA_BUNDLE, default none (empty)
const std::string& camera_source();      // KESTRO_CAMERA, default "0"
const std::string& discovery_address();  // KESTRO_DISCOVERY_ADDRESS, default 255.255.255.255
bool face_guidance();                    // KESTRO_FACE_GUIDANCE, default on; "0" turns it off
const std::string& face_cascade();       // KESTRO_FACE_CASCADE, default opencv-data's frontal face
bool auto_capture();                     // KESTRO_AUTO_CAPTURE, default off; "1" turns it on
bool speak();                            // KESTRO_SPEAK, default off; "1" turns it on
bool fullscreen();                       // KESTRO_FULLSCREEN, default off; "1" turns it on
bool offline_punches();                  // KESTRO_OFFLINE_PUNCHES, default off; "1" turns it on
std::size_t offline_max();               // KESTRO_OFFLINE_MAX, default 1000 (at least 1)
int offline_hours();                     // KESTRO_OFFLINE_HOURS, default 24 (at least 1)
const std::string& metrics_file();       // KESTRO_METRICS_FILE, default none (empty): no metrics
bool allow_plain_http();  // KESTRO_ALLOW_PLAIN_HTTP, default off; "1": test labs only
// KESTRO_OPERATOR_CODE_HASH, default none: Re-Register and Exit ask for no code.
const std::string& operator_code_hash();

}  // namespace kestro::preference
