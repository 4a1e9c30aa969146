/*
 * Computes each column's colour directly from the start colour and a fixed step per channel, so
 * rounding errors do not build up across columns; a width of zero or less gives an empty list.
 */
#include "core/util/gradient.h"

#include <cstdio>

namespace kestro {

std::vector<std::string> gradient_column_colors(int width, const Rgb16& from, const Rgb16& to) {
    std::vector<std::string> colors;
    if (width <= 0)
        return colors;
    colors.reserve(static_cast<std::size_t>(width));
    std::array<double, 3> step{};
    for (std::size_t c = 0; c < 3; ++c) {
        step[c] = (static_cast<double>(to[c]) - static_cast<double>(from[c])) / width;
    }
    for (int i = 0; i < width; ++i) {
        std::array<unsigned, 3> v{};
        for (std::size_t c = 0; c < 3; ++c) {
            // From 0 to 65535 over 4 columns the step is 16383.75: column 3 gives 49151.25, cut to
            // 49151, and 49151 / 256 = 191, "bf".
            v[c] = static_cast<unsigned>(static_cast<long long>(from[c] + step[c] * i)) / 256;
        }
        char text[8];
        std::snprintf(text, sizeof text, "#%02x%02x%02x", v[0] & 0xFF, v[1] & 0xFF, v[2] & 0xFF);
        colors.emplace_back(text);
    }
    return colors;
}

}  // namespace kestro
