#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestro {

// Standard alphabet (RFC 4648), "=" padding, no line breaks.
std::string base64_encode(const std::uint8_t* data, std::size_t size);
inline std::string base64_encode(std::string_view bytes) {
    return base64_encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}
inline std::string base64_encode(const std::vector<std::uint8_t>& bytes) {
    return base64_encode(bytes.data(), bytes.size());
}

// Strict decoding: nullopt for characters outside the alphabet, wrong padding
// or a length that is not a multiple of four.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace kestro
