#include "core/punches/punch_outbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "core/state/server_clock.h"
#include "core/util/base64.h"
#include "log_capture.h"
#include "manual_clocks.h"
#include "temp_dir.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A JPEG-like picture: the start-of-image marker, then bytes that show if
// they are ever written out in the clear.
std::vector<std::uint8_t> picture(std::uint8_t fill) {
    std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0};
    jpeg.resize(4096, fill);
    return jpeg;
}

KeptPunch punch(const std::string& time, std::uint8_t fill, std::int64_t captured_at) {
    KeptPunch p;
    p.jpeg = picture(fill);
    p.time = time;
    p.timezone = 19800;
    p.device_code = "D1";
    p.captured_at = captured_at;
    return p;
}

class OutboxTest : public ::testing::Test {
  public:
    PunchOutbox::Options options(std::optional<PunchOutbox::Key> with_key) {
        PunchOutbox::Options o;
        o.folder = dir.path() / "outbox";
        o.key = with_key;
        o.max_count = 5;
        o.max_age = 24h;
        o.clocks = test::with_wall([this] { return now; });
        // The high-water mark kept with the key, as OfflinePunches keeps it.
        o.answered_up_to = answered_up_to;
        o.keep_answered_up_to = [this](std::uint64_t mark) { answered_up_to = mark; };
        return o;
    }
    // The kept punches' files.
    std::vector<fs::path> files() {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir.path() / "outbox")) {
            if (e.path().extension() == ".punch")
                out.push_back(e.path());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::string bytes_of(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    test::TempDir dir;
    PunchOutbox::Key key = PunchOutbox::new_key();
    PunchOutbox::Clock::time_point now = PunchOutbox::Clock::time_point(1'800'000'000s);
    std::int64_t t0 = 1'800'000'000;
    std::uint64_t answered_up_to = 0;
};

TEST_F(OutboxTest, SealedOnDiskOldestFirstAndKeptAcrossARestart) {
    {
        PunchOutbox outbox(options(key));
        ASSERT_TRUE(outbox.on_disk());
        for (int i = 0; i < 3; ++i) {
            now += 1s;
            ASSERT_TRUE(outbox.keep(punch("2027-01-15 08:00:0" + std::to_string(i),
                                          static_cast<std::uint8_t>('a' + i), t0 + i)));
        }
        EXPECT_EQ(outbox.count(), 3u);
    }
    // Private and sealed: no picture bytes, in the clear or in Base64.
    struct stat folder {};
    ASSERT_EQ(stat((dir.path() / "outbox").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    ASSERT_EQ(files().size(), 3u);
    const std::string base64 = base64_encode(picture('a')).substr(8, 40);
    for (const auto& file : files()) {
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
        const std::string bytes = bytes_of(file);
        EXPECT_EQ(bytes.find("\xFF\xD8\xFF"), std::string::npos) << file;
        EXPECT_EQ(bytes.find(std::string(64, 'a')), std::string::npos) << file;
        EXPECT_EQ(bytes.find(base64), std::string::npos) << file;
        EXPECT_EQ(bytes.find("2027-01-15"), std::string::npos) << file;
    }

    // A new run with the same key sends them in capture order, as taken.
    PunchOutbox outbox(options(key));
    for (int i = 0; i < 3; ++i) {
        const auto next = outbox.oldest();
        ASSERT_TRUE(next);
        EXPECT_EQ(next->time, "2027-01-15 08:00:0" + std::to_string(i));
        EXPECT_EQ(next->timezone, 19800);
        EXPECT_EQ(next->device_code, "D1");
        EXPECT_EQ(next->jpeg, picture(static_cast<std::uint8_t>('a' + i)));
        // Until it is removed, the same punch (the same instant and picture).
        EXPECT_EQ(outbox.oldest()->id, next->id);
        outbox.remove(next->id);
    }
    EXPECT_FALSE(outbox.oldest());
    EXPECT_TRUE(files().empty());
}

TEST_F(OutboxTest, AFileThatDoesNotOpenIsDeletedWithOneWarning) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&, OutboxTest&)> spoil;
    } cases[] = {
        {"a flipped byte",
         [](const fs::path& file, OutboxTest&) {
             std::string bytes = bytes_of(file);
             bytes[bytes.size() / 2] ^= 1;
             std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
         }},
        {"cut short",
         [](const fs::path& file, OutboxTest&) { fs::resize_file(file, fs::file_size(file) / 2); }},
        {"renamed (another punch's name)",
         [](const fs::path& file, OutboxTest&) {
             fs::rename(file, file.parent_path() / ("0" + file.filename().string()));
         }},
        {"another key", [](const fs::path&, OutboxTest& t) { t.key = PunchOutbox::new_key(); }},
        {"empty", [](const fs::path& file, OutboxTest&) { fs::resize_file(file, 0); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.path() / "outbox");
        key = PunchOutbox::new_key();
        PunchOutbox(options(key)).keep(punch("2027-01-15 08:00:00", 'a', t0));
        ASSERT_EQ(files().size(), 1u);
        c.spoil(files().front(), *this);
        test::LogCapture log;
        PunchOutbox outbox(options(key));
        EXPECT_FALSE(outbox.oldest());
        EXPECT_TRUE(files().empty());
        const auto lines = log.lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) {
                                    return line.find("does not open") != std::string::npos;
                                }),
                  1);
    }
}

// A punch is sent at most once behind anyone's back, across crashes and
// restored folders, and never silently dropped: one found in flight that this
// outbox did not mark, or restored from a copy at or below the high-water mark
// kept with the key, is set aside as unconfirmed; one whose answer the folder
// remembers is deleted; one certainly not sent stays.
TEST_F(OutboxTest, NeverSentTwice) {
    struct Case {
        const char* what;
        std::function<void(PunchOutbox&, const std::string& id)> before_restart;
        // Empty: the punch is still there to send.
        const char* warning;
        bool unconfirmed;
    };
    const Case cases[] = {
        {"cut short while in flight (a crash, a stop)",
         [](PunchOutbox& outbox, const std::string& id) { ASSERT_TRUE(outbox.mark_in_flight(id)); },
         "The punch of 2027-01-15 08:00:00 may have been recorded (its sending was cut short): "
         "set aside as unconfirmed",
         true},
        {"answered, then the file restored beside the folder's memory of it",
         [this](PunchOutbox& outbox, const std::string& id) {
             const fs::path file = files().front();
             const std::string bytes = bytes_of(file);
             ASSERT_TRUE(outbox.mark_in_flight(id));
             outbox.remove(id);
             ASSERT_TRUE(files().empty());
             std::ofstream(file, std::ios::binary) << bytes;
         },
         "The kept punch of 2027-01-15 08:00:00 has been sent before: deleted, not sent again",
         false},
        {"answered, then the whole folder restored from an earlier copy",
         [this](PunchOutbox& outbox, const std::string& id) {
             const fs::path folder = dir.path() / "outbox";
             const fs::path copy = dir.path() / "backup";
             fs::copy(folder, copy);
             ASSERT_TRUE(outbox.mark_in_flight(id));
             outbox.remove(id);
             fs::remove_all(folder);
             fs::rename(copy, folder);
         },
         "The punch of 2027-01-15 08:00:00 may have been recorded (restored, already answered)",
         true},
        {"certainly not sent",
         [](PunchOutbox& outbox, const std::string& id) {
             ASSERT_TRUE(outbox.mark_in_flight(id));
             // While its own send is under way, it is the one to send.
             EXPECT_EQ(outbox.oldest()->id, id);
             outbox.unmark(id);
         },
         "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.path() / "outbox");
        answered_up_to = 0;
        {
            PunchOutbox outbox(options(key));
            ASSERT_TRUE(outbox.keep(punch("2027-01-15 08:00:00", 'a', t0)));
            c.before_restart(outbox, outbox.oldest()->id);
        }
        test::LogCapture log;
        PunchOutbox outbox(options(key));
        const auto next = outbox.oldest();
        if (*c.warning == '\0') {
            ASSERT_TRUE(next);
            EXPECT_EQ(next->jpeg, picture('a'));
            EXPECT_FALSE(log.any_contains("warning"));
            continue;
        }
        EXPECT_FALSE(next);
        EXPECT_TRUE(log.any_contains(std::string("warning ") + c.warning));
        EXPECT_EQ(outbox.count(), 0u);
        EXPECT_EQ(outbox.unconfirmed_count(), c.unconfirmed ? 1u : 0u);
        EXPECT_EQ(files().size(), c.unconfirmed ? 1u : 0u) << "set aside, never deleted";
        // Never sent by itself, also after another restart.
        EXPECT_FALSE(PunchOutbox(options(key)).oldest());
    }
}

// The operator's commands, beside a running outbox: the listing names each
// punch's state, capture time and reason; a resend sends an unconfirmed
// punch once more, past the high-water mark; a discard deletes it.
TEST_F(OutboxTest, TheOperatorResendsOrDiscardsUnconfirmedPunches) {
    const fs::path folder = dir.path() / "outbox";
    PunchOutbox outbox(options(key));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(outbox.keep(punch("2027-01-15 08:00:0" + std::to_string(i), 'a', t0 + i)));
    // The first two went out; neither answer was usable.
    for (int i = 0; i < 2; ++i) {
        const auto sent = outbox.oldest();
        ASSERT_TRUE(outbox.mark_in_flight(sent->id));
        outbox.set_aside(sent->id, "HTTP status 502");
    }
    const auto third = outbox.oldest();
    ASSERT_EQ(third->time, "2027-01-15 08:00:02");
    ASSERT_TRUE(outbox.mark_in_flight(third->id));

    auto listed = PunchOutbox::list(folder, key);
    ASSERT_EQ(listed.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(listed[i].time, "2027-01-15 08:00:0" + std::to_string(i));
        EXPECT_EQ(state_name(listed[i].state), std::string(i < 2 ? "unconfirmed" : "in flight"));
        EXPECT_EQ(listed[i].reason, i < 2 ? "HTTP status 502" : "");
    }
    EXPECT_EQ(PunchOutbox::list(folder, std::nullopt)[0].time, "2027-01-15 08:00:00")
        << "an unconfirmed punch's time is readable without the key";
    // Answered: the high-water mark passes the two set aside.
    outbox.remove(third->id);
    EXPECT_EQ(answered_up_to, third->sequence);

    EXPECT_EQ(PunchOutbox::resend_unconfirmed(folder), 2u);
    EXPECT_EQ(outbox.unconfirmed_count(), 0u);
    const auto again = outbox.oldest();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->time, "2027-01-15 08:00:00");
    EXPECT_TRUE(again->resend);
    outbox.remove(again->id);
    // No usable answer once more: set aside again, then discarded.
    const auto last = outbox.oldest();
    ASSERT_TRUE(last && last->resend);
    ASSERT_TRUE(outbox.mark_in_flight(last->id));
    outbox.set_aside(last->id, "timed out");
    EXPECT_FALSE(outbox.oldest());
    EXPECT_EQ(PunchOutbox::discard_unconfirmed(folder), 1u);
    EXPECT_TRUE(PunchOutbox::list(folder, key).empty());
    EXPECT_FALSE(fs::exists(folder / (last->id + ".unconfirmed")));
    EXPECT_FALSE(fs::exists(folder / (last->id + ".punch")));
}

// Punches go in the order they were kept, whatever the wall clock did (NTP
// stepping a fast clock back), and sequences go on past a restored folder.
TEST_F(OutboxTest, SequenceNotWallClockOrdersPunches) {
    {
        PunchOutbox outbox(options(key));
        ASSERT_TRUE(outbox.keep(punch("2027-01-15 09:00:00", 'a', t0)));
        now -= 1h;
        ASSERT_TRUE(outbox.keep(punch("2027-01-15 08:00:05", 'b', t0 - 3595)));
        const auto first = outbox.oldest();
        EXPECT_EQ(first->time, "2027-01-15 09:00:00");
        outbox.remove(first->id);
        EXPECT_EQ(outbox.oldest()->time, "2027-01-15 08:00:05");
    }
    // The folder lost (or restored empty): the mark kept with the key still
    // puts new punches after every answered one.
    fs::remove_all(dir.path() / "outbox");
    const std::uint64_t mark = answered_up_to;
    ASSERT_GT(mark, 0u);
    PunchOutbox outbox(options(key));
    ASSERT_TRUE(outbox.keep(punch("2027-01-15 08:10:00", 'c', t0 - 3000)));
    const auto next = outbox.oldest();
    ASSERT_TRUE(next);
    EXPECT_GT(next->sequence, mark);
}

// A mark left without its punch (a stop between deleting the two) goes at
// the next start.
TEST_F(OutboxTest, StrayMarksGoAtStart) {
    const fs::path folder = dir.path() / "outbox";
    {
        PunchOutbox outbox(options(key));
        ASSERT_TRUE(outbox.keep(punch("2027-01-15 08:00:00", 'a', t0)));
    }
    const std::string stray = "00000000000000000099-0000abcd.sending";
    std::ofstream(folder / stray) << "";
    PunchOutbox outbox(options(key));
    EXPECT_FALSE(fs::exists(folder / stray));
    EXPECT_EQ(outbox.count(), 1u);
}

// Links where the outbox's folder or its ledger should be are moved aside:
// nothing is written through them, no other folder is chmod-ed.
TEST_F(OutboxTest, LinksInItsPlaceAreMovedAsideNeverFollowed) {
    const fs::path folder = dir.path() / "outbox";
    const fs::path other = dir.path() / "elsewhere";
    fs::create_directory(other);
    fs::permissions(other, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    fs::create_directory_symlink(other, folder);
    {
        PunchOutbox outbox(options(key));
        ASSERT_TRUE(outbox.keep(punch("2027-01-15 08:00:00", 'a', t0)));
    }
    EXPECT_FALSE(fs::is_symlink(folder));
    EXPECT_TRUE(fs::is_empty(other));
    EXPECT_EQ(fs::status(other).permissions() & fs::perms::others_read, fs::perms::others_read);

    const fs::path victim = dir.path() / "victim";
    std::ofstream(victim) << "keep me\n";
    fs::create_symlink(victim, folder / "answered");
    PunchOutbox outbox(options(key));
    const auto kept = outbox.oldest();
    ASSERT_TRUE(kept);
    outbox.remove(kept->id);
    EXPECT_EQ(bytes_of(victim), "keep me\n");
    EXPECT_FALSE(fs::is_symlink(folder / "answered"));
}

TEST_F(OutboxTest, BoundsAgeAndCount) {
    PunchOutbox outbox(options(key));
    // Full: a new punch is refused, none of the kept ones is dropped.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(outbox.keep(punch("2027-01-15 08:00:0" + std::to_string(i), 'a', t0 + i)));
    EXPECT_FALSE(outbox.keep(punch("2027-01-15 09:00:00", 'b', t0 + 10)));
    EXPECT_EQ(outbox.count(), 5u);
    EXPECT_EQ(outbox.oldest()->time, "2027-01-15 08:00:00");

    // Older than the age bound: deleted unsent, one warning naming its local
    // time (never the picture).
    now = PunchOutbox::Clock::time_point(std::chrono::seconds(t0 + 2)) + 24h + 1s;
    test::LogCapture log;
    const auto next = outbox.oldest();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->time, "2027-01-15 08:00:03");
    EXPECT_EQ(outbox.count(), 2u);
    EXPECT_TRUE(log.any_contains("The punch of 2027-01-15 08:00:00 was not sent within 24 hours"));
    EXPECT_TRUE(log.any_contains("The punch of 2027-01-15 08:00:02 was not sent within 24 hours"));
    EXPECT_FALSE(log.any_contains("aaaa"));

    outbox.clear();
    EXPECT_EQ(outbox.count(), 0u);
    EXPECT_TRUE(files().empty());
}

TEST_F(OutboxTest, WithoutAKeyNothingIsWritten) {
    PunchOutbox outbox(options(std::nullopt));
    EXPECT_FALSE(outbox.on_disk());
    ASSERT_TRUE(outbox.keep(punch("2027-01-15 08:00:00", 'a', t0)));
    ASSERT_TRUE(outbox.keep(punch("2027-01-15 08:00:01", 'b', t0 + 1)));
    EXPECT_FALSE(fs::exists(dir.path() / "outbox"));
    const auto next = outbox.oldest();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->jpeg, picture('a'));
    outbox.remove(next->id);
    EXPECT_EQ(outbox.oldest()->time, "2027-01-15 08:00:01");
    outbox.clear();
    EXPECT_EQ(outbox.count(), 0u);
}

// A kept punch's age counts with the boot clock within its boot, and with the
// server's clock across boots: a wall clock set a day forward deletes
// nothing, and a capture dated in the future still ages.
TEST_F(OutboxTest, AgesDoNotTrustAJumpingWallClock) {
    struct Case {
        const char* name;
        const char* punch_boot;
        std::chrono::milliseconds boot_later;               // the boot clock since the capture
        std::chrono::seconds wall_later;                    // the wall clock since the capture
        std::optional<std::chrono::seconds> server_offset;  // a reading in this boot
        bool kept;
    };
    const std::vector<Case> cases = {
        {"wall a day forward, same boot", "boot-A", 10min, 25h, std::nullopt, true},
        {"wall set back, same boot, a day gone", "boot-A", 24h + 1s, -1h, std::nullopt, false},
        {"another boot, the server's clock a day on", "boot-B", 0min, 1h, 24h, false},
        {"another boot, the server's clock an hour on", "boot-B", 0min, 25h, -24h, true},
        {"another boot, no reading: the wall clock", "boot-B", 0min, 24h + 1s, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::chrono::milliseconds boot = 1h;
        auto server_clock = std::make_shared<ServerClock>(ServerClock::Options{
            .clocks = test::with_wall([this] { return now; }, [&boot] { return boot; }),
            .boot_id = "boot-A",
            .synchronised = [] { return false; }});
        now = PunchOutbox::Clock::time_point(std::chrono::seconds(t0));
        auto o = options(key);
        o.clock = server_clock;
        fs::remove_all(dir.path() / "outbox");
        PunchOutbox outbox(o);
        KeptPunch p = punch("2027-01-15 08:00:00", 'a', t0);
        p.boot_id = c.punch_boot;
        p.boot_time = boot.count();
        ASSERT_TRUE(outbox.keep(p));
        boot += c.boot_later;
        now += c.wall_later;
        if (c.server_offset) {
            // The server's Date says the true time is the wall clock plus the offset.
            server_clock->observe(std::chrono::system_clock::to_time_t(now + *c.server_offset), 0ms,
                                  0ms);
        }
        EXPECT_EQ(outbox.oldest().has_value(), c.kept);
    }
}

}  // namespace
}  // namespace kestro
