#pragma once

// What a compromised server sends in `--hostile` mode: every text field a
// trap (markup that loads resources, bidi overrides, NUL and control
// characters, forged log lines, over-long values), picture bombs for
// thumbnails, and tens of thousands of settings that change at every
// heartbeat. The kiosk must show it all as plain text, log it escaped, and
// stay responsive.

#include <cstddef>
#include <string>

#include "core/model/json_text.h"

namespace sim {

using kestro::Json;

// A log line the server tries to slip into the kiosk's log and standard
// output; it never starts a line there.
inline constexpr const char* FORGED_LINE = "[2026-01-01 00:00:00.000] [kestro] [info] FORGED";

// The i-th hostile text, cycling through the kinds above.
std::string hostile_text(std::size_t i);
// A person record whose every text is hostile.
Json hostile_person(std::size_t i);
// `count` settings of no meaning to the kiosk whose values differ from one
// `round` to the next, plus the kiosk's own keys with hostile values.
Json hostile_settings(std::size_t count, int round);
// The i-th thumbnail as Base64: a 5600x5600 PNG (a few KB), a JPEG whose
// header claims 8192x8192, bytes that are no picture, a real photo.
std::string hostile_thumbnail(std::size_t i);

}  // namespace sim
