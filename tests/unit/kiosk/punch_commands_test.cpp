/*
 * Runs the operator's punch commands in-process against a temporary kiosk folder and compares
 * their exact printed text. The fixture seeds the folder through a session and an outbox that are
 * both gone before a test body starts, so the commands work from what was left on disk and in the
 * shared store. The test then walks one unconfirmed punch through resend and discard, first with
 * the kiosk's lock free and then with it held.
 */
#include "core/kiosk/punch_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/punches/offline_punches.h"
#include "core/state/session.h"
#include "core/util/base64.h"
#include "core/util/file_util.h"
#include "lasting_memory_store.h"
#include "server_fixture.h"
#include "temp_dir.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

KeptPunch punch_at(const std::string& time) {
    KeptPunch p;
    p.jpeg = {0xFF, 0xD8, 0xFF, 0xD9};
    p.time = time;
    p.device_code = "D1";
    // Read as Unix seconds this is 2027-01-15 08:00:00 UTC. Both seeded punches share it, although
    // their time texts differ by five seconds.
    p.captured_at = 1'800'000'000;
    return p;
}

// The operator's commands on a kiosk's folder: one punch waiting, one set
// aside as unconfirmed, the key in the kiosk's credential store.
class PunchCommandsTest : public ::testing::Test {
  protected:
    PunchCommandsTest() {
        Session session(Session::Options{dir.str(), store});
        session.update_session(test::make_device_view(), false, "https://127.0.0.1:1", true);
        const auto key = PunchOutbox::new_key();
        // The key goes into the store under the session's device code, so the session must be
        // updated first; the outbox below seals with the same bytes.
        store->store_punch_key(session.device_code(), base64_encode(key.data(), key.size()));
        PunchOutbox::Options o;
        o.folder = dir.path() / OUTBOX_FOLDER;
        o.key = key;
        PunchOutbox outbox(std::move(o));
        EXPECT_TRUE(outbox.keep(punch_at("2027-01-15 08:00:00")));
        // The line break in the reason is deliberate: the listing must show it as a space, keeping
        // one line per punch.
        EXPECT_TRUE(outbox.keep_unconfirmed(punch_at("2027-01-15 08:00:05"), "HTTP status\n502"));
    }
    std::string run(const std::string& option) {
        std::ostringstream out;
        const auto status = run_punch_command(option, out, dir.str(), store);
        EXPECT_EQ(status, std::optional(0)) << option;
        return out.str();
    }

    test::TempDir dir;
    std::shared_ptr<test::LastingMemoryStore> store = std::make_shared<test::LastingMemoryStore>();
};

TEST_F(PunchCommandsTest, ListResendAndDiscardOnAStoppedAndARunningKiosk) {
    std::ostringstream ignored;
    // An option that is no punch command yields an empty optional rather than a status.
    EXPECT_FALSE(run_punch_command("--help", ignored, dir.str(), store));

    EXPECT_EQ(run("--punches"),
              "2 punches kept in " + (dir.path() / OUTBOX_FOLDER).string() +
                  ":\n"
                  "  2027-01-15 08:00:00  kept\n"
                  "  2027-01-15 08:00:05  unconfirmed  HTTP status 502\n"
                  "1 punch may have been recorded: check them with the server's "
                  "records, then --resend-unconfirmed or --discard-unconfirmed\n");
    // Stopped: they go at the next start.
    EXPECT_EQ(run("--resend-unconfirmed"),
              "1 punch will be sent once more when the kiosk next "
              "starts\n");
    EXPECT_NE(run("--punches").find("08:00:05  kept"), std::string::npos);
    // The resend has already turned the unconfirmed punch into a kept one, so nothing is left to
    // discard.
    EXPECT_EQ(run("--discard-unconfirmed"), "0 punches discarded\n");

    // Running (it holds the folder's lock): its outbox takes them.
    const int lock = lock_file(dir.path() / "kiosk.lock");
    ASSERT_GE(lock, 0);
    {
        const auto entries = PunchOutbox::list(dir.path() / OUTBOX_FOLDER, std::nullopt);
        // Guards the index below: entries[1] is the 08:00:05 punch.
        ASSERT_EQ(entries.size(), 2u);
        // Set aside again, as a running kiosk would after no usable answer.
        std::ofstream(dir.path() / OUTBOX_FOLDER / (entries[1].id + ".unconfirmed"))
            << "2027-01-15 08:00:05\ttimed out\n";
    }
    EXPECT_EQ(run("--resend-unconfirmed"),
              "1 punch will be sent once more by the running kiosk, within a minute\n");
    // The resend cleared the mark, so it is written again to give the discard something to find.
    std::ofstream(
        dir.path() / OUTBOX_FOLDER /
        (PunchOutbox::list(dir.path() / OUTBOX_FOLDER, std::nullopt)[1].id + ".unconfirmed"))
        << "2027-01-15 08:00:05\ttimed out\n";
    EXPECT_EQ(run("--discard-unconfirmed"), "1 punch discarded\n");
    close(lock);
    // Two punches less the discarded one: the kept 08:00:00 punch must survive.
    EXPECT_EQ(PunchOutbox::list(dir.path() / OUTBOX_FOLDER, std::nullopt).size(), 1u);
}

}  // namespace
}  // namespace kestro
