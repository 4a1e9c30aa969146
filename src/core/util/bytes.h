#pragma once

#include <cstdint>
#include <vector>

namespace kestro {

// Binary data: an image, a file's contents.
using Bytes = std::vector<std::uint8_t>;

}  // namespace kestro
