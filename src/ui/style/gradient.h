#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kestro {

// A colour on a 16-bit scale per channel (two hex digits v become v * 257).
using Rgb16 = std::array<std::uint32_t, 3>;

// The colours (0xRRGGBB) of the `width` columns of a horizontal gradient
// from `from` to `to`: each channel steps by (end - start) / width,
// truncated, so the last column is one step short.
std::vector<std::uint32_t> gradient_column_rgb(int width, const Rgb16& from, const Rgb16& to);

// The same colours as texts ("#rrggbb", lower case).
std::vector<std::string> gradient_column_colors(int width, const Rgb16& from, const Rgb16& to);

}  // namespace kestro
