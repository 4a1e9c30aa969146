#pragma once

#include <functional>
#include <string>

#include "core/attendance/face_capture.h"
#include "core/model/json_text.h"

namespace kestro {

// The event's name on the result card: "Check-in", "Check-out" or "Access".
std::string event_text(const Json& event_type);

// What the kiosk says aloud for a capture's outcome: the event and the
// person's first name ("Check-in, Alice"), or the toast's message; empty
// when nothing is shown either. `translate` puts each of the core's texts in
// the language in use (the person's name stays as it is).
using TextTranslator = std::function<std::string(const std::string&)>;
std::string spoken_verdict(const CaptureOutcome& outcome, const TextTranslator& translate = {});

}  // namespace kestro
