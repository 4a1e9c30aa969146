#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/model/json_text.h"

namespace kestro {

// Text from outside the kiosk (the server's records, a QR code, the network
// search, a file) passes one of these before it meets a person or a log.

// The longest outside text shown, in characters; longer is cut with "…".
inline constexpr std::size_t MAX_SHOWN_CHARS = 64;

// Outside text as it is shown: control characters dropped, line breaks and
// tabs folded into one space, invalid UTF-8 shown as U+FFFD, cut at
// `max_chars` characters with "…". Text that holds bidirectional controls
// or right-to-left letters has its controls dropped and is wrapped as one
// isolated run (U+2068 … U+2069), so it cannot reorder the text beside it;
// other text is left as it is.
std::string shown_text(std::string_view raw, std::size_t max_chars = MAX_SHOWN_CHARS);
// A record's value as it is shown (see display_text and shown_text).
std::string shown_text_of(const Json& value, std::size_t max_chars = MAX_SHOWN_CHARS);

// Outside text for a log or standard-output line: one line whatever it
// holds. Backslash, control characters and bidirectional controls are
// written as escapes (\n, \t, \x00, \u202e, \\), invalid UTF-8 bytes as
// \xNN; cut at `max_bytes` bytes of the input with "…".
std::string log_text(std::string_view raw, std::size_t max_bytes = 256);
std::string log_text_of(const Json& value, std::size_t max_bytes = 256);

// A text as one URL path segment: every byte but letters, digits, '-', '_'
// and '~' percent-encoded ('.' too, so "." and ".." stay names).
std::string path_segment(std::string_view raw);

}  // namespace kestro
