/*
 * Checks that a gradient gives one colour per column, stepping from the first colour towards the
 * second without ever reaching it.
 */
#include "ui/style/gradient.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

// Times 257 repeats the byte in both halves of 16 bits: 0xFF becomes 0xFFFF.
Rgb16 hex(unsigned r, unsigned g, unsigned b) {
    return {r * 257, g * 257, b * 257};
}

TEST(Gradient, ColumnColours) {
    // A quarter of 255 is 63.75, cut to 0x3f.
    EXPECT_EQ(gradient_column_colors(4, hex(0, 0, 0), hex(0xFF, 0xFF, 0xFF)),
              (std::vector<std::string>{"#000000", "#3f3f3f", "#7f7f7f", "#bfbfbf"}));
    // The splash's colours, #FFFFFF to #D7E1EC.
    EXPECT_EQ(gradient_column_colors(2, hex(0xFF, 0xFF, 0xFF), hex(0xD7, 0xE1, 0xEC)),
              (std::vector<std::string>{"#ffffff", "#ebf0f6"}));
    EXPECT_EQ(gradient_column_colors(1, hex(0x1E, 0x62, 0xB0), hex(0, 0, 0)),
              (std::vector<std::string>{"#1e62b0"}));
    EXPECT_TRUE(gradient_column_colors(0, hex(0, 0, 0), hex(1, 1, 1)).empty());
}

}  // namespace
}  // namespace kestro
