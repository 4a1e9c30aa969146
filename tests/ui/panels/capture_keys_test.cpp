#include "ui/panels/capture_keys.h"

#include <gtest/gtest.h>

#include <Qt>
#include <string>
#include <vector>

namespace kestro {
namespace {

// One key event as the platform hands it over.
struct Key {
    bool press;
    std::uint64_t at_ms;  // the event's time; 0: none given
    bool auto_repeat = false;
    int key = Qt::Key_Space;
};

// How many new presses a sequence of events gives.
struct Case {
    const char* name;
    std::vector<Key> events;
    int presses;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class KeyPressesTest : public ::testing::TestWithParam<Case> {};

TEST_P(KeyPressesTest, OnePressIsOneAttempt) {
    KeyPresses presses;
    int started = 0;
    for (const Key& e : GetParam().events) {
        if (e.press) {
            started += presses.press(e.key, e.at_ms, e.auto_repeat);
        } else {
            presses.release(e.key, e.at_ms, e.auto_repeat);
        }
    }
    EXPECT_EQ(started, GetParam().presses);
}

std::vector<Key> held_under_x(bool flagged) {
    // Down at 0, repeats after 660 ms every 40 ms, up at 5 s: each repeat a
    // release and a press with the same time.
    std::vector<Key> events = {{true, 100}};
    for (std::uint64_t t = 760; t < 5100; t += 40) {
        events.push_back({false, t, flagged});
        events.push_back({true, t, flagged});
    }
    events.push_back({false, 5100});
    return events;
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, KeyPressesTest,
    ::testing::Values(
        Case{"a tap", {{true, 100}, {false, 180}}, 1},
        Case{"held under X, repeats not flagged", held_under_x(false), 1},
        Case{"held under X, repeats flagged", held_under_x(true), 1},
        Case{"held, repeats as presses only (flagged)",
             {{true, 100}, {true, 800, true}, {true, 840, true}, {false, 900}},
             1},
        Case{"held, repeats as presses only (not flagged)",
             {{true, 100}, {true, 800}, {true, 840}, {false, 900}},
             1},
        Case{"two taps a moment apart", {{true, 100}, {false, 180}, {true, 600}, {false, 680}}, 2},
        Case{"release and press within the repeat gap",
             {{true, 100}, {false, 180}, {true, 250}, {false, 330}},
             1},
        Case{"two keys", {{true, 100}, {true, 120, false, Qt::Key_Return}}, 2},
        Case{"synthetic events without a time: the flag and the state count",
             {{true, 0}, {true, 0, true}, {false, 0}, {true, 0}, {false, 0}},
             2},
        Case{"an event time older than the last release is a new press",
             {{true, 5000}, {false, 5080}, {true, 100}},
             2}));

// A release lost while the window had no keyboard: the key is not stuck.
TEST(KeyPresses, ResetForgetsHeldKeys) {
    KeyPresses presses;
    EXPECT_TRUE(presses.press(Qt::Key_Space, 100, false));
    EXPECT_FALSE(presses.press(Qt::Key_Space, 2000, false));
    presses.reset();
    EXPECT_TRUE(presses.press(Qt::Key_Space, 3000, false));
}

}  // namespace
}  // namespace kestro
