/*
 * Decodes UTF-8 one code point at a time and validates with the same decoder. Every failure path
 * moves on exactly one byte, so a loop over a text always ends.
 */
#include "core/util/utf8.h"

#include <array>

namespace kestro {

std::uint32_t next_code_point(std::string_view s, std::size_t& i) {
    // The caller must keep i below s.size().
    const auto b0 = static_cast<unsigned char>(s[i]);
    int len = 0;
    std::uint32_t cp = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // The least value for each length, against overlong forms: C0 AF decodes to 0x2F, below 0x80,
    // and is refused.
    static constexpr std::array<std::uint32_t, 5> MIN = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < MIN[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return cp;
}

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t before = i;
        // A genuine U+FFFD is written EF BF BD and moves i three bytes, an error only one.
        if (next_code_point(bytes, i) == 0xFFFD &&
            !(i - before == 3 && bytes.substr(before, 3) == "\xEF\xBF\xBD")) {
            return false;
        }
    }
    return true;
}

}  // namespace kestro
