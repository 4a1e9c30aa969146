/*
 * Pins down the JSON text the program writes and the input it accepts. Writing is checked by a
 * table of values with their exact text, parsing by malformed, very deep and round-trip input, and
 * a last test settles which values count as empty. Member order matters throughout: it must
 * survive both writing and parsing.
 */
#include "core/model/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kestro {
namespace {

struct WriteCase {
    const char* name;
    Json value;
    std::string expected;
};

// GoogleTest finds this by its name and prints the case name in failures, instead of the raw bytes
// of the struct.
void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class JsonWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(JsonWriteTest, WritesTheOneTextForm) {
    EXPECT_EQ(to_json_text(GetParam().value), GetParam().expected);
}

// The names are added out of alphabetical order, so a writer that sorts members would be caught.
Json ordered_object() {
    Json j = Json::object();
    j["zeta"] = 1;
    j["alpha"] = Json::array({true, nullptr, 2.5});
    j["mid"] = Json::object();
    return j;
}

// Output is pure ASCII. A character beyond U+FFFF becomes two escapes: for U+1F600, subtracting
// 0x10000 leaves 0xF600, whose upper bits 0x3D give d83d and whose lower ten bits 0x200 give de00.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonWriteTest,
    ::testing::Values(
        WriteCase{"separators_and_member_order", ordered_object(),
                  R"({"zeta": 1, "alpha": [true, null, 2.5], "mid": {}})"},
        WriteCase{"empty_array", Json::array(), "[]"},
        WriteCase{"control_characters", Json("a\"b\\c\n\r\t\b\f\x01"),
                  R"("a\"b\\c\n\r\t\b\f\u0001")"},
        WriteCase{"latin_and_bmp", Json("Zoë Ünal ₹"), R"("Zo\u00eb \u00dcnal \u20b9")"},
        WriteCase{"beyond_bmp_as_surrogate_pair", Json("\xF0\x9F\x98\x80"), R"("\ud83d\ude00")"},
        WriteCase{"delete_character", Json("\x7f"), R"("\u007f")"},
        WriteCase{"negative_and_large_numbers", Json::array({-1000, 12345678901234LL}),
                  "[-1000, 12345678901234]"},
        WriteCase{"keys_are_escaped_too", Json::object({{"ключ", "v"}}),
                  R"({"\u043a\u043b\u044e\u0447": "v"})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonWrite, InvalidUtf8BecomesReplacementCharacter) {
    // \xC3 opens a two-byte character, but "b" cannot continue it; the lone byte is replaced and
    // the "b" is kept.
    EXPECT_EQ(to_json_text(Json(std::string("a\xC3") + "b")), R"("a\ufffdb")");
}

TEST(JsonParse, RejectsMalformedAndTooDeepInput) {
    EXPECT_THROW(parse_json(""), ParseError);
    EXPECT_THROW(parse_json("{\"a\": "), ParseError);
    EXPECT_THROW(parse_json("\"\xff\""), ParseError);
    // Nesting this deep must end in a ParseError, not in a stack used up by recursion.
    EXPECT_THROW(parse_json(std::string(100000, '[') + std::string(100000, ']')), ParseError);
    // One level below the limit still parses.
    const std::string deep_ok =
        std::string(MAX_JSON_DEPTH - 1, '[') + std::string(MAX_JSON_DEPTH - 1, ']');
    EXPECT_NO_THROW(parse_json(deep_ok));
}

TEST(JsonParse, RoundTripKeepsMemberOrder) {
    const std::string text = R"({"b": 1, "a": {"y": null, "x": "\u00e9"}})";
    EXPECT_EQ(to_json_text(parse_json(text)), text);
}

TEST(JsonEmpty, FalsyValuesReadAsNothing) {
    for (const Json& v : {Json(nullptr), Json(false), Json(0), Json(0.0), Json(""), Json::array(),
                          Json::object()}) {
        EXPECT_TRUE(is_empty_value(v)) << v.dump();
    }
    for (const Json& v :
         {Json(true), Json(1), Json("x"), Json::array({1}), Json::object({{"a", 1}})}) {
        EXPECT_FALSE(is_empty_value(v)) << v.dump();
    }
}

}  // namespace
}  // namespace kestro
