/*
 * Checks the UTF-8 validator and the decoder that steps through a string by a byte index.
 */
#include "core/util/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace kestro {
namespace {

TEST(Utf8, ValidTextAndWhatIsNot) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"Zoë", true},
        {"\xEF\xBF\xBD", true},      // U+FFFD itself is text
        {"\xF0\x9F\x98\x80", true},  // four bytes
        {"\xff\xfe", false},
        {"\xC3", false},              // cut short
        {"\xC0\xAF", false},          // overlong
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(is_valid_utf8(text), valid) << testing::PrintToString(text);
}

TEST(Utf8, AMalformedSequenceGivesTheReplacementAndMovesOneByte) {
    std::size_t i = 0;
    // C3 AB carries the bits 3 and 0x2B: 3 * 64 + 43 = 0xEB.
    EXPECT_EQ(next_code_point("\xC3\xAB!", i), 0xEBu);
    EXPECT_EQ(i, 2u);
    i = 0;
    // '!' cannot continue C3, so only C3 is passed and '!' is read next.
    EXPECT_EQ(next_code_point("\xC3!", i), 0xFFFDu);
    EXPECT_EQ(i, 1u);
}

}  // namespace
}  // namespace kestro
