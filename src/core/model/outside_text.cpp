/*
 * Prepares text that came from elsewhere for three uses: a screen, a log line and a URL path. The
 * screen and log functions walk the input through one UTF-8 decoder, which moves the caller's
 * index past each sequence, or past a single byte when that is malformed, so their loops always
 * advance. The screen side drops, folds and cuts by code points; the log side escapes characters
 * and cuts by input bytes. The URL side does not decode at all and encodes byte by byte. No state
 * survives a call.
 */
#include "core/model/outside_text.h"

#include <cstdint>
#include <cstdio>
#include <optional>

namespace kestro {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// One UTF-8 sequence at `at`; nullopt (and one byte consumed) when invalid.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at) {
    // Plain char may be signed; without the cast a byte such as 0xE2 would compare as negative and
    // pass for ASCII below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t value = 0;
    // The smallest value that needs a sequence of this length. C0 AF decodes to 0x2F, which is
    // below 0x80, so this longer spelling of '/' is rejected.
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        ++at;
        return std::nullopt;
    }
    // Must come before the loop, which reads up to at + length - 1.
    if (at + length > text.size()) {
        ++at;
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        // Only the lead byte is consumed, so the byte that broke the sequence is read again as a
        // possible start: E2 41 42 gives one invalid byte, then A and B.
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return std::nullopt;
        }
        // Each continuation byte adds six bits: E2 80 A6 goes from 0x02 to 0x80 to 0x2026.
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // Besides overlong forms this refuses values beyond Unicode's range and the UTF-16 surrogates,
    // which are not characters.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++at;
        return std::nullopt;
    }
    at += length;
    return value;
}

// Does no range check: callers pass a decoded code point or REPLACEMENT.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool is_line_break(char32_t c) {
    // Several of these are control characters too, so shown_text has to test for them before
    // is_control, or they would vanish without leaving a space.
    return c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f' || c == 0x85 ||
           c == 0x2028 || c == 0x2029;
}

// The marks and embeddings, overrides and isolates of the bidirectional
// algorithm.
bool is_bidi_control(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// Letters written right to left: Hebrew, Arabic, Syriac, Thaana, N'Ko,
// Samaritan, Mandaic and their presentation forms.
bool is_right_to_left(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10800 && c <= 0x10FFF) ||
           (c >= 0x1E800 && c <= 0x1EFFF);
}

constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";

}  // namespace

std::string shown_text(std::string_view raw, std::size_t max_chars) {
    std::string out;
    std::size_t chars = 0;
    bool isolate = false;
    bool space_pending = false;
    bool cut = false;
    for (std::size_t at = 0; at < raw.size();) {
        const char32_t c = next_code_point(raw, at).value_or(REPLACEMENT);
        if (is_line_break(c) || c == ' ') {
            // A space is only noted here and written before the next visible character. Leading
            // and trailing blanks therefore disappear and runs collapse: " a \n b " becomes "a b".
            space_pending = !out.empty();
            continue;
        }
        if (is_control(c))
            continue;
        if (is_bidi_control(c)) {
            isolate = true;
            continue;
        }
        isolate = isolate || is_right_to_left(c);
        // The waiting space counts towards the limit. With max_chars 3, "ab c" stops at c because
        // 2 + 1 >= 3, giving "ab…". Text of exactly max_chars characters is not cut, and the
        // ellipsis comes on top of the limit.
        if (chars + (space_pending ? 1 : 0) >= max_chars) {
            cut = true;
            break;
        }
        if (space_pending) {
            out += ' ';
            ++chars;
            space_pending = false;
        }
        append_utf8(out, c);
        ++chars;
    }
    if (cut)
        out += ELLIPSIS;
    // Anything right to left further on still has to be isolated.
    for (std::size_t at = 0; cut && !isolate && at < raw.size();) {
        // This scan starts again at the first byte and stops at the first hit; invalid bytes do
        // not count as one.
        const auto c = next_code_point(raw, at);
        isolate = c && (is_bidi_control(*c) || is_right_to_left(*c));
    }
    // Added after the cut, so the closing mark is never lost. Bidirectional controls of the input
    // were dropped above, so none of them can close the run early.
    if (isolate)
        return "\xE2\x81\xA8" + out + "\xE2\x81\xA9";
    return out;
}

std::string shown_text_of(const Json& value, std::size_t max_chars) {
    return shown_text(display_text(value), max_chars);
}

std::string log_text(std::string_view raw, std::size_t max_bytes) {
    std::string out;
    const bool cut = raw.size() > max_bytes;
    // The cut may split a character; its leftover bytes then appear as \xNN. The result can be
    // longer than max_bytes, since escapes take more room than what they replace.
    const std::string_view kept = raw.substr(0, max_bytes);
    char escape[12];
    for (std::size_t at = 0; at < kept.size();) {
        const std::size_t start = at;
        const auto c = next_code_point(kept, at);
        if (!c) {
            // An invalid sequence consumes exactly one byte, so kept[start] is all there is to
            // report.
            std::snprintf(escape, sizeof escape, "\\x%02x",
                          static_cast<unsigned>(static_cast<unsigned char>(kept[start])));
            out += escape;
        } else if (*c == '\\') {
            // Doubled so that a backslash followed by n in the input stays distinct from an
            // escaped line break.
            out += "\\\\";
        } else if (*c == '\n') {
            out += "\\n";
        } else if (*c == '\r') {
            out += "\\r";
        } else if (*c == '\t') {
            out += "\\t";
        } else if (is_control(*c)) {
            // Writes the code point, not its bytes: U+0085, received as C2 85, becomes \x85.
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(*c));
            out += escape;
        } else if (is_bidi_control(*c) || *c == 0x2028 || *c == 0x2029) {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(*c));
            out += escape;
        } else {
            out.append(kept.substr(start, at - start));
        }
    }
    if (cut)
        out += ELLIPSIS;
    return out;
}

std::string log_text_of(const Json& value, std::size_t max_bytes) {
    return log_text(display_text(value), max_bytes);
}

std::string path_segment(std::string_view raw) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : raw) {
        // Unsigned, so that b >> 4 stays within 0 to 15 as an index into HEX. A '/' (0x2F) becomes
        // %2F, and a two-byte character becomes two escapes.
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
            b == '-' || b == '_' || b == '~') {
            out += ch;
        } else {
            out += '%';
            out += HEX[b >> 4];
            out += HEX[b & 0x0F];
        }
    }
    return out;
}

}  // namespace kestro
