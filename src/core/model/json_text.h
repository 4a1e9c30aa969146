#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kestro {

// Keeps member order as received, so values the client does not interpret are
// written back exactly as they came.
using Json = nlohmann::ordered_json;

// A JSON text or value that cannot be read as what the caller expects.
class ParseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Nesting deeper than this is refused at parse time so that no later recursive
// walk (reading, writing, destroying) can run out of stack.
inline constexpr int MAX_JSON_DEPTH = 200;

// Parses a JSON text; throws ParseError on malformed text, invalid UTF-8 or
// nesting deeper than MAX_JSON_DEPTH.
Json parse_json(std::string_view text);

// The one text form for request bodies and the session file: ", " between
// members and elements, ": " after keys, every character outside printable
// ASCII as a \uXXXX escape (surrogate pairs beyond the BMP), no line break.
std::string to_json_text(const Json& value);

// Null, false, zero, an empty text, an empty array or an empty object: the
// values that read as "nothing there".
bool is_empty_value(const Json& value);

// A value as people read it: a text as itself, null as nothing, anything
// else in its JSON text form.
std::string display_text(const Json& value);

// Member `key` of an object, or null when missing or when `value` is no object.
const Json& member(const Json& value, std::string_view key);

}  // namespace kestro
