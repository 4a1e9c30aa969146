/*
 * Checks how enrolment text splits into a token and a URL, which registration errors use up an
 * enrolment file, and which files read_enrolment_file accepts. The file tests share a fixture that
 * writes one path in a temporary directory. They set the file up first, then start the log capture
 * and read, so the captured lines come from the read. Both the returned code and those lines are
 * checked, and the token must not show up in the log.
 */
#include "core/api/enrolment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "log_capture.h"
#include "temp_dir.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using test::LogCapture;
using test::TempDir;

TEST(RegistrationCode, TheTokenThenTheUrlAfterTheFirstComma) {
    const struct {
        const char* text;
        RegistrationCode code;
    } cases[] = {
        {"12345678", {"12345678", std::nullopt}},
        {"12345678,https://srv:9443", {"12345678", "https://srv:9443"}},
        {"1,https://a,b", {"1", "https://a,b"}},
        {",https://a", {"", "https://a"}},
        {"12345678,", {"12345678", ""}},
        {"", {"", std::nullopt}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_registration_code(c.text), c.code) << c.text;
}

TEST(EnrolmentFile, OnlyARefusalSpendsIt) {
    const std::pair<RegistrationError, bool> cases[] = {
        {RegistrationError::invalid_token, true},   {RegistrationError::invalid_device, true},
        {RegistrationError::cannot_connect, false}, {RegistrationError::timeout, false},
        {RegistrationError::invalid_url, false},    {RegistrationError::failed, false},
    };
    for (const auto& [error, spent] : cases)
        EXPECT_EQ(enrolment_file_spent(error), spent) << static_cast<int>(error);
}

class EnrolmentFileTest : public ::testing::Test {
  protected:
    void write(const std::string& text, fs::perms perms = PRIVATE) {
        // The temporary stream closes at the end of this statement, so the text is on file before
        // the mode is set. The mode is replaced outright, whatever the umask gave.
        std::ofstream(file) << text;
        fs::permissions(file, perms);
    }
    static constexpr fs::perms PRIVATE = fs::perms::owner_read | fs::perms::owner_write;
    static constexpr const char* TOKEN = "90817263";

    TempDir dir;
    // Built from dir, so it must stay declared after it.
    std::string file = (dir.path() / "enrol").string();
};

TEST_F(EnrolmentFileTest, AGoodLineGivesItsCode) {
    for (const char* ending : {"", "\n", "\r\n"}) {
        write(std::string(TOKEN) + ",https://127.0.0.1:9443/x" + ending);
        LogCapture log;
        const auto code = read_enrolment_file(file);
        ASSERT_TRUE(code) << ending;
        EXPECT_EQ(code->token, TOKEN);
        EXPECT_EQ(code->url, "https://127.0.0.1:9443/x");
        EXPECT_TRUE(log.any_contains("Enrolling with the line of " + file));
        for (const auto& line : log.lines())
            EXPECT_EQ(line.find(TOKEN), std::string::npos) << line;
    }
}

TEST_F(EnrolmentFileTest, FilesThatAreNotRightAreLeftAloneWithOneWarning) {
    const std::string line = std::string(TOKEN) + ",https://127.0.0.1:9443";
    // The entries only describe the set-up; make runs later, in the loop, on a path just cleared.
    // Length counts too: the "too long" file has no line break, yet gets the same warning as two
    // lines.
    const struct {
        const char* name;
        std::function<void()> make;
        const char* warning;  // null: no warning at all
    } cases[] = {
        {"absent", [] {}, nullptr},
        {"group-readable", [&] { write(line, PRIVATE | fs::perms::group_read); },
         "may be read by group or others"},
        {"other-readable", [&] { write(line, PRIVATE | fs::perms::others_read); },
         "may be read by group or others"},
        {"directory", [&] { fs::create_directory(file); }, "is not a regular file"},
        {"link",
         [&] {
             // The target has good text and a private mode, which leaves the link itself as the
             // only reason to refuse.
             write(line);
             fs::rename(file, file + ".real");
             fs::create_symlink(file + ".real", file);
         },
         "cannot be opened"},
        {"fifo", [&] { ::mkfifo(file.c_str(), 0600); }, "is not a regular file"},
        {"no comma", [&] { write("no comma here"); }, "does not hold one line"},
        {"no token", [&] { write(",https://127.0.0.1"); }, "does not hold one line"},
        {"no URL", [&] { write(std::string(TOKEN) + ","); }, "does not hold one line"},
        {"two lines", [&] { write(line + "\n" + line); }, "does not hold one line"},
        {"too long", [&] { write(line + std::string(5000, '0')); }, "does not hold one line"},
        {"not a URL", [&] { write(std::string(TOKEN) + ",server"); },
         "does not name a usable server URL"},
        {"no host", [&] { write(std::string(TOKEN) + ",https://"); },
         "does not name a usable server URL"},
        {"other scheme", [&] { write(std::string(TOKEN) + ",ftp://127.0.0.1"); },
         "does not name a usable server URL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have left a directory, a link or a fifo here. Removing a link spares
        // its target, so the ".real" file needs its own removal.
        fs::remove_all(file);
        fs::remove_all(file + ".real");
        c.make();
        LogCapture log;
        // Opening a fifo that has no writer normally blocks, so the fifo case also shows that the
        // read returns.
        EXPECT_FALSE(read_enrolment_file(file));
        if (c.warning == nullptr) {
            EXPECT_TRUE(log.lines().empty());
        } else {
            // Fatal on purpose of the index below: with no line captured, lines()[0] would be out
            // of range.
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_NE(log.lines()[0].find(c.warning), std::string::npos) << log.lines()[0];
        }
        for (const auto& text : log.lines())
            EXPECT_EQ(text.find(TOKEN), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace kestro
