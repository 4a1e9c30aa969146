#include "core/util/uuid.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

namespace kestro {
namespace {

// Device codes come straight from the operating system's random source: no
// generator state that a copy of the process (or of a disk image's first
// boot) could share.
TEST(Uuid, Version4AndNeverRepeatedAcrossAFork) {
    const std::string first = new_uuid4();
    ASSERT_EQ(first.size(), 36u);
    EXPECT_EQ(first[14], '4');
    EXPECT_NE(std::string("89ab").find(first[19]), std::string::npos);

    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string mine = new_uuid4();
        [[maybe_unused]] const auto n = write(pipe_fds[1], mine.data(), mine.size());
        _exit(0);
    }
    const std::string parent = new_uuid4();
    char buffer[36] = {};
    ASSERT_EQ(read(pipe_fds[0], buffer, sizeof buffer), 36);
    waitpid(child, nullptr, 0);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    EXPECT_NE(std::string(buffer, 36), parent);

    std::set<std::string> many;
    for (int i = 0; i < 1000; ++i)
        many.insert(new_uuid4());
    EXPECT_EQ(many.size(), 1000u);
}

}  // namespace
}  // namespace kestro
