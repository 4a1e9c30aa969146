/*
 * Checks how an operator code is stored, printed and guarded. One test covers the salted hash and
 * its matcher, the next the helper that reads a code from a stream and prints its hash, the last
 * the gate that holds back repeated guesses. The gate is given the time with each call, so its
 * pauses are tested without sleeping.
 */
#include "core/kiosk/operator_code.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kestro {
namespace {

using namespace std::chrono_literals;

TEST(OperatorCode, OnlyTheRightCodeMatchesItsSaltedHash) {
    const std::string hash = hash_operator_code("2468");
    EXPECT_TRUE(readable_operator_code_hash(hash));
    EXPECT_EQ(hash.find("2468"), std::string::npos);
    EXPECT_NE(hash, hash_operator_code("2468"));  // salted
    EXPECT_TRUE(operator_code_matches(hash, "2468"));
    for (const char* wrong : {"", "2467", "24680", "1357"})
        EXPECT_FALSE(operator_code_matches(hash, wrong)) << wrong;
    // With a stored hash that cannot be read, the right code is refused too. The bare "2468" shows
    // that a code stored as plain text does not match itself.
    for (const char* unreadable :
         {"", "2468", "pbkdf2-sha256$1$AAAA$AAAA", "md5$200000$AAAA$AAAA", "pbkdf2-sha256$x$a$b",
          "pbkdf2-sha256$200000$AAAAAAAAAAAAAAAAAAAAAA==$short"}) {
        EXPECT_FALSE(readable_operator_code_hash(unreadable)) << unreadable;
        EXPECT_FALSE(operator_code_matches(unreadable, "2468")) << unreadable;
    }
}

TEST(OperatorCode, TheHelperPrintsAHashOfDigitsOnly) {
    struct Case {
        const char* input;
        int status;
    };
    // Both ends of the length are covered: 4 and 12 digits pass, 3 and 13 give status 2. A closing
    // \n or \r\n does not count as part of the code.
    for (const Case c : {Case{"2468\n", 0}, Case{"123456789012\r\n", 0}, Case{"123\n", 2},
                         Case{"abcd\n", 2}, Case{"", 2}, Case{"1234567890123\n", 2}}) {
        std::istringstream in(c.input);
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(run_hash_operator_code(in, out, err), c.status) << c.input;
        if (c.status == 0) {
            std::string code(c.input);
            code = code.substr(0, code.find_first_of("\r\n"));
            std::string hash = out.str();
            // One more character follows the hash in the output; left on, it would be taken as
            // part of the hash.
            hash.pop_back();
            EXPECT_TRUE(operator_code_matches(hash, code));
        } else {
            EXPECT_EQ(out.str(), "");
            EXPECT_NE(err.str(), "");
        }
    }
}

// Wrong codes slow down, 1, 2, 4... seconds; while a pause runs even the
// right code is not taken; a right code starts the count again.
TEST(OperatorCode, WrongCodesSlowDown) {
    OperatorGate gate(hash_operator_code("2468"));
    OperatorGate::Clock::time_point now{};
    EXPECT_EQ(gate.wait(now), 0s);
    EXPECT_FALSE(gate.try_code("1111", now));
    EXPECT_EQ(gate.wait(now), 1s);
    // A try during the pause is not counted: the next wrong code brings 2 s, not 4 s.
    EXPECT_FALSE(gate.try_code("2468", now));  // too soon
    now += 1s;
    EXPECT_FALSE(gate.try_code("1111", now));
    EXPECT_EQ(gate.wait(now), 2s);
    now += 2s;
    EXPECT_FALSE(gate.try_code("1111", now));
    EXPECT_EQ(gate.wait(now), 4s);
    now += 4s;
    EXPECT_TRUE(gate.try_code("2468", now));
    EXPECT_FALSE(gate.try_code("1111", now));
    EXPECT_EQ(gate.wait(now), 1s);
    // Each round first waits out the pause, so all 20 tries count. Doubling without a limit would
    // end at 2^20 s, about 12 days.
    for (int i = 0; i < 20; ++i) {
        now += gate.wait(now);
        gate.try_code("1111", now);
    }
    EXPECT_EQ(gate.wait(now), OperatorGate::MAX_WAIT);
}

}  // namespace
}  // namespace kestro
