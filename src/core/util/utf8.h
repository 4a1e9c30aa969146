#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestro {

// Decodes the UTF-8 sequence at s[i] and moves i past it; a malformed one
// gives U+FFFD and moves one byte on, so texts built from system calls never
// break what is made of them.
std::uint32_t next_code_point(std::string_view s, std::size_t& i);

// Whether bytes are valid UTF-8 text.
bool is_valid_utf8(std::string_view bytes);

}  // namespace kestro
