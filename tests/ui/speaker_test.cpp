#include "ui/speaker.h"

#include <gtest/gtest.h>

#include "log_capture.h"
#include "qt_wait.h"

namespace kestro {
namespace {

using test::LogCapture;
using test::wait_until;

TEST(Speech, TheRealEngineSpeaksAVerdict) {
    LogCapture log;
    Speaker speaker;
    if (!speaker.working())
        GTEST_SKIP() << "no working speech engine on this machine: " << log.lines().back();
    speaker.say("Check-in, Ann");
    wait_until([&] { return speaker.finished() == 1 || !speaker.working(); }, 15000);
    if (!speaker.working())
        GTEST_SKIP() << "the speech engine cannot speak here: " << log.lines().back();
    EXPECT_EQ(speaker.finished(), 1);
}

}  // namespace
}  // namespace kestro
