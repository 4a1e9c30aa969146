#include "core/util/file_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "temp_dir.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using Status = FileContents::Status;
using test::TempDir;

TEST(ReadRegularFile, OnlyARegularFileWithinTheBound) {
    TempDir dir;
    const fs::path file = dir.path() / "f";
    const auto write = [&](const std::string& text) { std::ofstream(file) << text; };
    const struct {
        const char* name;
        std::function<void()> make;
        ReadLimits limits;
        Status status;
        const char* text = "";  // when read
    } cases[] = {
        {"read", [&] { write("abcd"); }, {.max_bytes = 4}, Status::read, "abcd"},
        {"empty", [&] { write(""); }, {.max_bytes = 4}, Status::read},
        {"one byte over", [&] { write("abcde"); }, {.max_bytes = 4}, Status::too_large},
        {"missing", [] {}, {.max_bytes = 4}, Status::missing},
        {"directory", [&] { fs::create_directory(file); }, {.max_bytes = 4}, Status::not_regular},
        // Never waited on: the read would block for a writer that never comes.
        {"fifo", [&] { ::mkfifo(file.c_str(), 0600); }, {.max_bytes = 4}, Status::not_regular},
        {"link followed",
         [&] {
             std::ofstream(dir.path() / "real") << "ab";
             fs::create_symlink(dir.path() / "real", file);
         },
         {.max_bytes = 4},
         Status::read,
         "ab"},
        {"link refused",
         [&] {
             std::ofstream(dir.path() / "real") << "ab";
             fs::create_symlink(dir.path() / "real", file);
         },
         {.max_bytes = 4, .follow_links = false},
         Status::cannot_open},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file);
        fs::remove_all(dir.path() / "real");
        c.make();
        const auto got = read_regular_file(file, c.limits);
        EXPECT_EQ(got.status, c.status);
        if (c.status == Status::read) {
            EXPECT_EQ(got.text, c.text);
            EXPECT_EQ(got.owner, ::getuid());
        } else {
            EXPECT_TRUE(got.text.empty());
        }
    }
}

// A link in the lock file's place would lock another file, or none: moved
// aside, and the kiosk's own lock is taken.
TEST(LockFile, ALinkInItsPlaceIsMovedAside) {
    TempDir dir;
    const fs::path target = dir.path() / "target";
    std::ofstream(target) << "x";
    const fs::path lock = dir.path() / "kiosk.lock";
    fs::create_symlink(target, lock);
    const int fd = lock_file(lock);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(fs::is_symlink(lock));
    EXPECT_TRUE(fs::is_regular_file(lock));
    EXPECT_LT(lock_file(lock), 0);  // held: a second kiosk is refused
    EXPECT_EQ(errno, EWOULDBLOCK);
    ::close(fd);
}

TEST(AtomicWrite, ReplacesWholeAndLeftoversOfACrashGo) {
    TempDir dir;
    const fs::path file = dir.path() / "state.dat";
    ASSERT_EQ(write_file_atomically(file, "first"), 0);
    ASSERT_EQ(write_file_atomically(file, "second"), 0);
    EXPECT_EQ(read_regular_file(file, {.max_bytes = 100}).text, "second");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // What a crash between mkstemp and rename leaves, and names that only look alike.
    for (const char* name : {"state.dat.a1B2c3", "state.dat.zzzzzz", "state.dat.short",
                             "other.dat.a1B2c3", "state.dat"}) {
        if (!fs::exists(dir.path() / name))
            std::ofstream(dir.path() / name) << "x";
    }
    // The file's own temporaries...
    EXPECT_EQ(remove_interrupted_writes(dir.path(), "state.dat"), 2);
    EXPECT_TRUE(fs::exists(dir.path() / "other.dat.a1B2c3"));
    // ...or, by a shorter suffix, those of every file ending in it.
    EXPECT_EQ(remove_interrupted_writes(dir.path(), ".dat"), 1);
    EXPECT_FALSE(fs::exists(dir.path() / "state.dat.a1B2c3"));
    EXPECT_FALSE(fs::exists(dir.path() / "state.dat.zzzzzz"));
    EXPECT_TRUE(fs::exists(dir.path() / "state.dat.short"));
    EXPECT_FALSE(fs::exists(dir.path() / "other.dat.a1B2c3"));
    EXPECT_EQ(read_regular_file(file, {.max_bytes = 100}).text, "second");
}

}  // namespace
}  // namespace kestro
