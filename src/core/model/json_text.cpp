/*
 * Reads JSON text into a tree under a depth limit and writes trees back in one fixed ASCII form.
 * Parsing watches the nesting through a callback and turns the library's errors into ParseError.
 * Writing appends to a single string by recursion: write_value lays out objects and arrays,
 * write_string handles keys and texts, and the library prints the rest. That recursion has no
 * depth check of its own and relies on the limit applied at parse time.
 */
#include "core/model/json_text.h"

#include <array>
#include <cstdint>
#include "core/util/utf8.h"

namespace kestro {

namespace {

// Has static lifetime because member() hands out a reference to it when there is nothing to find.
const Json NULL_JSON = nullptr;

void append_escape(std::string& out, std::uint32_t unit) {
    static constexpr std::array<char, 16> HEX = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                 '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    out += "\\u";
    out += HEX[(unit >> 12) & 0xF];
    out += HEX[(unit >> 8) & 0xF];
    out += HEX[(unit >> 4) & 0xF];
    out += HEX[unit & 0xF];
}

void append_code_point(std::string& out, std::uint32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        append_escape(out, 0xD800 + (cp >> 10));
        append_escape(out, 0xDC00 + (cp & 0x3FF));
    } else {
        append_escape(out, cp);
    }
}

// Bytes of 0x80 and up fail whether char is signed (negative) or not (above 0x7E), so multi-byte
// characters end a run and get decoded.
bool plain_ascii(char c) {
    return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\';
}

void write_string(std::string& out, std::string_view s) {
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        // Copy runs that need no escape at once (Base64 image data is one long run).
        std::size_t run = i;
        while (run < s.size() && plain_ascii(s[run]))
            ++run;
        if (run > i) {
            out.append(s.data() + i, run - i);
            i = run;
            // Back to the loop's bound check, as the run may have reached the end of the text.
            continue;
        }
        // Moves i past the character it decodes; nothing else advances i on this path.
        const std::uint32_t cp = next_code_point(s, i);
        switch (cp) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (cp < 0x20 || cp > 0x7E) {
                    append_code_point(out, cp);
                } else {
                    out += static_cast<char>(cp);
                }
        }
    }
    out += '"';
}

void write_value(std::string& out, const Json& v) {
    switch (v.type()) {
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, item] : v.items()) {
                if (!first)
                    out += ", ";
                first = false;
                write_string(out, key);
                out += ": ";
                write_value(out, item);
            }
            out += '}';
            break;
        }
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& item : v) {
                if (!first)
                    out += ", ";
                first = false;
                write_value(out, item);
            }
            out += ']';
            break;
        }
        case Json::value_t::string:
            write_string(out, v.get_ref<const std::string&>());
            break;
        default:
            // Numbers, booleans and null. Strings must not reach this, since dump() would leave
            // non-ASCII characters unescaped.
            out += v.dump();
    }
}

}  // namespace

Json parse_json(std::string_view text) {
    bool too_deep = false;
    // Returning false makes the library drop a value instead of storing it. The flag stays set, so
    // whatever follows is dropped as well.
    Json::parser_callback_t limit = [&too_deep](int depth, Json::parse_event_t, Json&) {
        if (depth > MAX_JSON_DEPTH)
            too_deep = true;
        return !too_deep;
    };
    try {
        Json value = Json::parse(text.begin(), text.end(), limit);
        // Dropping values is no error to the library, so without this check a cut-down tree would
        // be returned as if whole. The ParseError passes both handlers below, as it is not a
        // Json::exception.
        if (too_deep)
            throw ParseError("JSON nested too deeply");
        return value;
    } catch (const Json::parse_error& e) {
        // The parser's own message quotes the text it last read, which may be
        // a token or a password: only the position is kept.
        throw ParseError("not valid JSON: syntax error at byte " + std::to_string(e.byte));
    } catch (const Json::exception& e) {
        throw ParseError("not valid JSON: error " + std::to_string(e.id));
    }
}

std::string to_json_text(const Json& value) {
    std::string out;
    out.reserve(256);
    write_value(out, value);
    return out;
}

// Looks at the value itself, not inside it: the text "0" and the array [null] both count as
// something.
bool is_empty_value(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            return true;
        case Json::value_t::boolean:
            return !value.get<bool>();
        case Json::value_t::number_integer:
            return value.get<std::int64_t>() == 0;
        case Json::value_t::number_unsigned:
            return value.get<std::uint64_t>() == 0;
        case Json::value_t::number_float:
            return value.get<double>() == 0.0;
        case Json::value_t::string:
            return value.get_ref<const std::string&>().empty();
        case Json::value_t::binary:
            return value.get_binary().empty();
        case Json::value_t::array:
        case Json::value_t::object:
            return value.empty();
    }
    return true;
}

// Only a top-level null vanishes and only a top-level text loses its quotes: ["a", null] is shown
// in just that form.
std::string display_text(const Json& value) {
    if (value.is_null())
        return {};
    if (value.is_string())
        return value.get<std::string>();
    return to_json_text(value);
}

// The reference points into `value`, so it must not outlive it; a temporary passed here leaves it
// dangling once the full expression ends.
const Json& member(const Json& value, std::string_view key) {
    if (!value.is_object())
        return NULL_JSON;
    const auto it = value.find(key);
    return it == value.end() ? NULL_JSON : *it;
}

}  // namespace kestro
