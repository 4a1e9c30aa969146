/*
 * Computes a horizontal gradient column by column, as packed numbers or, built from those, as
 * texts. A width of zero or less gives an empty list.
 */
#include "ui/style/gradient.h"

#include <cstdio>

namespace kestro {

std::vector<std::uint32_t> gradient_column_rgb(int width, const Rgb16& from, const Rgb16& to) {
    std::vector<std::uint32_t> colors;
    if (width <= 0)
        return colors;
    colors.reserve(static_cast<std::size_t>(width));
    std::array<double, 3> step{};
    for (std::size_t c = 0; c < 3; ++c) {
        // Subtracted as doubles, since unsigned channels would wrap when the colour falls.
        step[c] = (static_cast<double>(to[c]) - static_cast<double>(from[c])) / width;
    }
    for (int i = 0; i < width; ++i) {
        std::uint32_t rgb = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            // Dividing by 256 keeps the high byte: 0 to 65535 over 4 columns gives 0, 63, 127,
            // 191.
            const auto v =
                static_cast<unsigned>(static_cast<long long>(from[c] + step[c] * i)) / 256;
            rgb = (rgb << 8) | (v & 0xFF);
        }
        colors.push_back(rgb);
    }
    return colors;
}

std::vector<std::string> gradient_column_colors(int width, const Rgb16& from, const Rgb16& to) {
    std::vector<std::string> colors;
    for (const std::uint32_t rgb : gradient_column_rgb(width, from, to)) {
        // Seven characters and the terminating null.
        char text[8];
        std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(rgb));
        colors.emplace_back(text);
    }
    return colors;
}

}  // namespace kestro
