/*
 * Covers the three ways text from outside is made fit for use: shown on the screen, written to the
 * log, or put into a URL path. Each has its own answer to awkward characters: the screen drops or
 * replaces them, the log spells them out as escapes, and the path percent-encodes them.
 */
#include "core/model/outside_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kestro {
namespace {

// Unicode direction controls in UTF-8: U+2068 and U+2069 open and close an isolated run, and
// U+202E forces right-to-left order.
const std::string FSI = "\xE2\x81\xA8";
const std::string PDI = "\xE2\x81\xA9";
const std::string RLO = "\xE2\x80\xAE";

TEST(OutsideText, ShownAsOneSafeLine) {
    struct Case {
        std::string raw;
        std::string shown;
    };
    // The limit is 64 characters, with the ellipsis and the isolating marks on top. In the last
    // case the Hebrew letter lies beyond the cut, yet the result is isolated: the whole text
    // decides, not the part that is kept. Of an escape sequence only the control byte goes, so
    // "[31m" stays as plain letters.
    const Case cases[] = {
        {"Ann", "Ann"},
        {"Zoë Łukasz", "Zoë Łukasz"},
        {"<b>X</b> <img src='/dev/zero'>", "<b>X</b> <img src='/dev/zero'>"},  // a label's job
        {"Ann\nLee\r\n\tE7", "Ann Lee E7"},
        {"  Ann   Lee  ", "Ann Lee"},
        {std::string("An\0n", 4) + "\x1b[31m\x7f\xc2\x85", "Ann[31m"},
        {"bad \xff\xfe utf", "bad \xEF\xBF\xBD\xEF\xBF\xBD utf"},
        // An override reorders what follows it: dropped, and the run isolated.
        {"Ann" + RLO + "7E", FSI + "Ann7E" + PDI},
        {"\xD7\xA9\xD7\xA8\xD7\x94", FSI + "\xD7\xA9\xD7\xA8\xD7\x94" + PDI},  // Hebrew
        {std::string(70, 'a'), std::string(64, 'a') + "\xE2\x80\xA6"},
        {std::string(64, 'a'), std::string(64, 'a')},
        {std::string(70, 'a') + "\xD7\xA9", FSI + std::string(64, 'a') + "\xE2\x80\xA6" + PDI},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown_text(c.raw), c.shown) << c.raw;
    EXPECT_EQ(shown_text_of(Json(nullptr)), "");
    EXPECT_EQ(shown_text_of(Json(12)), "12");
    EXPECT_EQ(shown_text("ŁŁŁŁ", 2), "ŁŁ\xE2\x80\xA6");  // characters, not bytes
}

TEST(OutsideText, LoggedOnOneLineThatCannotBeForged) {
    struct Case {
        std::string raw;
        std::string logged;
    };
    // Backslashes are doubled so that a typed \n reads differently in the log from a real line
    // break, which is written as \n.
    const Case cases[] = {
        {"S1", "S1"},
        {"Zoë", "Zoë"},
        {"S1\n2026-12-18 09:00:00.000 info    [main] Forged",
         "S1\\n2026-12-18 09:00:00.000 info    [main] Forged"},
        {std::string("a\0b\r\t\x1b", 6), "a\\x00b\\r\\t\\x1b"},
        {"back\\slash", "back\\\\slash"},
        {"x" + RLO + "y", "x\\u202ey"},
        {"\xff", "\\xff"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(log_text(c.raw), c.logged);
    // Log text has a longer limit, 256 characters before the ellipsis.
    EXPECT_EQ(log_text(std::string(300, 'a')), std::string(256, 'a') + "\xE2\x80\xA6");
    EXPECT_EQ(log_text_of(Json("a\nb")), "a\\nb");
}

TEST(OutsideText, PathSegmentsCannotLeaveTheirPlace) {
    EXPECT_EQ(path_segment("S1-a_b~"), "S1-a_b~");
    // Dots are legal in a path, but ".." would be resolved as a step up, so here they are encoded
    // as well.
    EXPECT_EQ(path_segment(".."), "%2E%2E");
    EXPECT_EQ(path_segment("../../oauth/token?x=1#y"),
              "%2E%2E%2F%2E%2E%2Foauth%2Ftoken%3Fx%3D1%23y");
    EXPECT_EQ(path_segment("a b\n"), "a%20b%0A");
}

}  // namespace
}  // namespace kestro
