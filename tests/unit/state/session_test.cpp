/*
 * Runs a Session against a real temporary folder and a credential store, and checks what it
 * writes, what it takes back at the next start, how it merges a device's settings and peripherals,
 * and how it caches thumbnails. Tests build a Session from the fixture's options, change it
 * through update_session or update_device, then look at the file, the store, the log or a further
 * Session on the same folder. That further Session stands for a restart: it knows only what the
 * file and the store hold by then. The merge tests start from a Session already registered with
 * the sample view, and the closing test repeats the round trip with the desktop keyring when the
 * environment asks for it.
 */
#include "core/state/session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lasting_memory_store.h"
#include "log_capture.h"
#include "server_fixture.h"
#include "temp_dir.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using test::LogCapture;
using test::TempDir;
using namespace std::chrono_literals;

// HIDE_USERLIST comes twice on purpose: the later "true" must win over the earlier "false". Both
// peripherals are FACE, so lookups by type have to choose between an open P1 and a blocked P2. The
// Ö shows how text outside ASCII is written to the file.
DeviceView sample_view() {
    return DeviceView::from_json(Json::parse(R"({
        "devicePassword": "s3cret", "deviceUsername": "dev-user",
        "device": {"deviceCode": "D1", "description": "Kiosk Ö", "peripherals": [
            {"peripheralCode": "P1", "peripheralType": "FACE", "blocked": false, "connected": true},
            {"peripheralCode": "P2", "peripheralType": "FACE", "blocked": true, "connected": true}]},
        "deviceSettings": [{"settingKey": "HIDE_USERLIST", "settingValue": "false"},
                           {"settingKey": "RESULT_DIALOG_TIMEOUT", "settingValue": "5"},
                           {"settingKey": "HIDE_USERLIST", "settingValue": "true"}]})"));
}

// A file that cannot be opened reads as an empty string, so a check that some text is absent needs
// another beside it that proves the file was there.
std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// GoogleTest builds a new fixture for each test, so folder and store start empty. Within one test
// they are shared by every Session made from options(), which is what lets a second Session play
// the restart.
class SessionTest : public ::testing::Test {
  protected:
    // The data folder is a level below the temporary one and does not exist yet, so the first
    // Session has to create it.
    Session::Options options() { return {dir.str() + "/data", store}; }
    fs::path file() const { return dir.path() / "data" / SESSION_FILE; }
    // The stream is a temporary: it is flushed and closed at the end of its statement, before a
    // Session opens the file.
    void write(const std::string& text) {
        fs::create_directories(dir.path() / "data");
        std::ofstream(file()) << text;
    }

    TempDir dir;
    std::shared_ptr<MemoryCredentialStore> store = std::make_shared<MemoryCredentialStore>();
};

TEST_F(SessionTest, FirstStartCreatesDirectoryAndStartsUnregistered) {
    LogCapture log;
    Session session(options());
    EXPECT_TRUE(fs::is_directory(dir.path() / "data"));
    EXPECT_TRUE(log.contains("info Loading session file from " + dir.str() + "/data"));
    EXPECT_TRUE(log.contains("info No file found!"));
    EXPECT_FALSE(session.registered());
    EXPECT_TRUE(session.standalone());
    EXPECT_EQ(session.server_url(), "https://localhost:9999/");
    // The code has the shape of a random UUID: 36 characters in groups of 8-4-4-4-12. Index 14 (8
    // + 1 + 4 + 1) opens the third group and holds the version digit, 4.
    EXPECT_EQ(session.device_code().size(), 36u);
    EXPECT_EQ(session.device_code()[14], '4');
    EXPECT_FALSE(session.device_view());
    EXPECT_FALSE(session.get_device_settings("HIDE_USERLIST"));
    // Starting alone stores nothing; the file appears with an update.
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(fs::status(dir.path() / "data").permissions(), fs::perms::owner_all);
}

// A data folder made by someone else, readable by all: tightened at start.
TEST_F(SessionTest, TheDataFolderIsTightenedAtStart) {
    // The mode a new folder gets depends on the umask, so it is set explicitly to 0755 below
    // before the Session brings it to 0700.
    fs::create_directories(dir.path() / "data");
    fs::permissions(dir.path() / "data", fs::perms::owner_all | fs::perms::group_read |
                                             fs::perms::group_exec | fs::perms::others_read |
                                             fs::perms::others_exec);
    Session session(options());
    EXPECT_EQ(fs::status(dir.path() / "data").permissions(), fs::perms::owner_all);
}

TEST_F(SessionTest, RegisterWritesFileWithoutCredentialsAndRestartReadsItBack) {
    std::string code;
    {
        Session session(options());
        // The store is keyed by the device code, so it is kept here to look up the credentials
        // after this Session is gone.
        code = session.device_code();
        session.update_session(sample_view(), false, "https://srv:8443", true);
        EXPECT_EQ(session.get_device_settings("HIDE_USERLIST"), "true");
        const auto table = session.device_settings();
        // Three entries with two distinct keys make two rows.
        ASSERT_EQ(table.size(), 2u);
        EXPECT_EQ(table[0].first, "HIDE_USERLIST");  // keeps the place of its first occurrence
    }
    const std::string text = read_file(file());
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    EXPECT_EQ(text.find("dev-user"), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.find(R"("description": "Kiosk \u00d6")"), std::string::npos);
    const Json content = Json::parse(text);
    std::vector<std::string> keys;
    for (const auto& [k, v] : content.items())
        keys.push_back(k);
    // The vectors are compared element by element, so the order of the keys in the file is checked
    // too, not just their presence.
    EXPECT_EQ(keys, (std::vector<std::string>{"standalone", "device_view", "server_url",
                                              "device_code", "registered", "device_settings"}));
    std::vector<std::string> view_keys;
    for (const auto& [k, v] : content["device_view"].items())
        view_keys.push_back(k);
    // devicePassword and deviceUsername are left out of the stored view as keys, not merely
    // blanked.
    EXPECT_EQ(view_keys, (std::vector<std::string>{"device", "deviceSettings"}));
    EXPECT_EQ(to_json_text(content["device_settings"]),
              R"({"HIDE_USERLIST": "true", "RESULT_DIALOG_TIMEOUT": "5"})");

    const auto stored = store->lookup(code);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->devicePassword, "s3cret");

    struct stat st {};
    // The password must be in the store, since it is not in the file; the file is still readable
    // and writable by its owner alone.
    ASSERT_EQ(stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Exactly one entry in the folder means the write left no temporary file beside the session
    // file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "data"), fs::directory_iterator()),
              1);

    // The restart joins two sources: the view comes from the file, the user name and password from
    // the store under the same device code.
    Session again(options());
    EXPECT_TRUE(again.registered());
    EXPECT_FALSE(again.standalone());
    EXPECT_EQ(again.device_code(), code);
    EXPECT_EQ(again.server_url(), "https://srv:8443");
    EXPECT_EQ(again.device_view()->devicePassword, "s3cret");
    EXPECT_EQ(again.device_view()->deviceUsername, "dev-user");
    EXPECT_EQ(again.get_device_settings("RESULT_DIALOG_TIMEOUT"), "5");
}

TEST_F(SessionTest, UnregisterRewritesFileAndDropsCredentials) {
    Session session(options());
    session.update_session(sample_view(), false, "https://srv", true);
    // The arguments are the view, standalone, the server address and registered. Absent values are
    // written as null, and the settings table becomes empty, while the device code stays as it
    // was.
    session.update_session(std::nullopt, true, std::nullopt, false);
    EXPECT_EQ(read_file(file()),
              R"({"standalone": true, "device_view": null, "server_url": null, "device_code": ")" +
                  session.device_code() + R"(", "registered": false, "device_settings": {}})");
    EXPECT_FALSE(store->lookup(session.device_code()));
    EXPECT_FALSE(session.registered());
}

// A keyring that takes its time (an unlock prompt, a slow service) holds only
// the writer: readers on other threads get the new state at once, and two
// writers still leave the file and the keyring as the later one said.
TEST_F(SessionTest, ReadersDoNotWaitForTheKeyring) {
    // Holds each store and remove until the test opens the gate. lookup is not overridden, so
    // reading credentials never blocks here.
    class GatedStore : public MemoryCredentialStore {
      public:
        void store(const std::string& code, const DeviceCredentials& credentials) override {
            wait();
            MemoryCredentialStore::store(code, credentials);
        }
        void remove(const std::string& code) override {
            wait();
            MemoryCredentialStore::remove(code);
        }
        void wait() {
            // The count goes up under the lock and before the wait, so the test can tell that a
            // writer is inside the keyring call. One condition variable serves both the test and
            // the held writers, hence notify_all and a predicate on each wait.
            std::unique_lock lock(mutex);
            ++entered;
            changed.notify_all();
            changed.wait(lock, [&] { return open; });
        }
        std::mutex mutex;
        std::condition_variable changed;
        int entered = 0;
        bool open = false;
    };
    auto gated = std::make_shared<GatedStore>();
    Session session({dir.str() + "/data", gated});
    auto writer = std::async(std::launch::async, [&] {
        return session.update_session(sample_view(), false, "https://srv", true);
    });
    {
        // The reader may start only once the writer is held inside the store; earlier, a quick
        // answer would prove nothing about waiting for the keyring.
        std::unique_lock lock(gated->mutex);
        ASSERT_TRUE(gated->changed.wait_for(lock, 5s, [&] { return gated->entered == 1; }));
    }
    auto reader = std::async(std::launch::async, [&] {
        return std::pair{session.registered(), session.server_url()};
    });
    // The result is kept and asserted only after the gate is open. The futures of std::async wait
    // for their threads when destroyed, so leaving the test here would hang on a writer still held
    // at the gate.
    const bool answered = reader.wait_for(2s) == std::future_status::ready;
    auto second = std::async(std::launch::async, [&] {
        return session.update_session(std::nullopt, true, std::nullopt, false);
    });
    {
        std::lock_guard lock(gated->mutex);
        gated->open = true;
    }
    gated->changed.notify_all();
    EXPECT_TRUE(writer.get());
    EXPECT_TRUE(second.get());
    ASSERT_TRUE(answered) << "a reader waited for the keyring";
    const auto [registered, url] = reader.get();
    EXPECT_TRUE(registered);
    EXPECT_EQ(url, "https://srv");
    // The later update is what stays.
    EXPECT_FALSE(session.registered());
    // Memory, keyring and file must all agree on the second update. Were the first one's store to
    // run after the second one's remove, credentials would remain for an unregistered kiosk.
    EXPECT_FALSE(gated->lookup(session.device_code()));
    EXPECT_NE(read_file(file()).find(R"("registered": false)"), std::string::npos);
}

TEST_F(SessionTest, FileOfAnUnregisteredSessionIsNotAdopted) {
    // Everything but "registered" would do for a running session, yet neither the code, the
    // address nor the settings are taken: the kiosk starts with a new code and the default
    // address.
    write(
        R"({"standalone": false, "device_view": null, "server_url": "https://x", )"
        R"("device_code": "11111111-1111-4111-8111-111111111111", "registered": false, "device_settings": {"A": "1"}})");
    Session session(options());
    EXPECT_FALSE(session.registered());
    EXPECT_NE(session.device_code(), "11111111-1111-4111-8111-111111111111");
    EXPECT_EQ(session.server_url(), "https://localhost:9999/");
    EXPECT_FALSE(session.get_device_settings("A"));
}

// An older file with the password in the clear: used, and moved to a store
// that outlasts the run (the file written again without it); with none, the
// file is left, owner-only.
TEST_F(SessionTest, CredentialsStillInTheFileAreUsedAndMovedOut) {
    // to_json keeps the credentials in the view, unlike the text a Session writes, which makes it
    // fit to imitate the older file.
    Json view = sample_view().to_json();
    // device_settings is null although the view lists settings: the table then starts empty and is
    // not filled from the view.
    Json content = {{"standalone", false},  {"device_view", view}, {"server_url", "https://x"},
                    {"device_code", "C-1"}, {"registered", true},  {"device_settings", nullptr}};
    write(to_json_text(content));
    fs::permissions(file(),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    {
        // The fixture's store lives only in memory. Dropping the password from the file now would
        // lose it at the next start, so the file keeps it and only the read permission for others
        // goes.
        Session session(options());
        ASSERT_TRUE(session.registered());
        EXPECT_EQ(session.device_view()->devicePassword, "s3cret");
        EXPECT_TRUE(session.device_settings().empty());
    }
    EXPECT_NE(read_file(file()).find("s3cret"), std::string::npos);
    EXPECT_EQ(fs::status(file()).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // The same file with a store that outlasts the run: now the password may leave the file.
    auto lasting = std::make_shared<test::LastingMemoryStore>();
    {
        Session session({dir.str() + "/data", lasting});
        EXPECT_EQ(session.device_view()->devicePassword, "s3cret");
    }
    EXPECT_EQ(read_file(file()).find("s3cret"), std::string::npos);
    ASSERT_TRUE(lasting->lookup("C-1"));
    // The file no longer has the password, so this start can only get it from the store.
    Session session({dir.str() + "/data", lasting});
    ASSERT_TRUE(session.registered());
    EXPECT_EQ(session.device_view()->devicePassword, "s3cret");
}

// A registered kiosk whose keyring is locked: one error that says what to do.
TEST_F(SessionTest, CredentialsThatCannotBeReadAreReportedOnce) {
    {
        Session session(options());
        session.update_session(sample_view(), false, "https://srv", true);
    }
    // The temporary Session serves only to learn the code, which it reads from the registered
    // file. With the entry removed, the next lookup finds nothing.
    store->remove(Session(options()).device_code());  // as a locked collection answers
    LogCapture log;
    Session session(options());
    EXPECT_TRUE(session.registered());
    // The kiosk stays registered and keeps its view; only the password in it is null.
    EXPECT_TRUE(session.device_view()->devicePassword.is_null());
    // Captured lines begin with their level, so a prefix match counts the errors; a true
    // comparison adds 1.
    std::size_t errors = 0;
    for (const auto& line : log.lines())
        errors += line.rfind("error ", 0) == 0;
    EXPECT_EQ(errors, 1u);
    EXPECT_TRUE(log.any_contains("Unlock the keyring, or press Re-Register"));
}

TEST_F(SessionTest, UnreadableFilesStartUnregisteredWithAWarning) {
    // The texts fail at different depths: no JSON at all, JSON that is not an object, a registered
    // session whose view or device is null, one that lacks most of the keys, and a file cut off
    // inside a string.
    for (
        const std::string& text :
        {std::string("not json {"), std::string("[1, 2]"), std::string("\"text\""),
         std::string(R"({"registered": true, "device_view": null})"),
         std::string(R"({"registered": true, "device_view": {"device": null}})"),
         std::string(
             R"({"registered": true, "device_view": {"device": {"deviceCode": "x"}, "deviceSettings": []}})"),
         std::string(R"({"registered": true, "devicePassword": "SECRET-cut)")}) {
        write(text);
        LogCapture log;
        Session session(options());
        EXPECT_FALSE(session.registered()) << text;
        EXPECT_FALSE(session.device_view()) << text;
        bool warned = false;
        for (const auto& line : log.lines()) {
            warned |= line.rfind("warning ", 0) == 0;
            // The cut text holds a password. A warning that quoted the place where parsing stopped
            // would carry it into the log.
            EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
        }
        EXPECT_TRUE(warned) << text;
    }
}

// What stands where the session file should be decides nothing: the kiosk
// starts unregistered with a warning, at once and without growing.
TEST_F(SessionTest, OnlyARegularFileOfSaneSizeIsRead) {
    // Opening a fifo for reading normally blocks until a writer comes, and /dev/zero never ends. A
    // Session that opened and read whatever bears the name would hang on the one and grow without
    // limit on the other.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"directory", [](const fs::path& p) { fs::create_directory(p); }},
        {"fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"file over the bound",
         [](const fs::path& p) {
             // The padding alone is as long as the bound, so the JSON around it takes the file
             // over.
             std::ofstream(p) << R"({"registered": true, "pad": ")"
                              << std::string(MAX_SESSION_FILE_BYTES, 'x') << "\"}";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder, because a fifo or link cannot be made where
        // something already stands.
        fs::remove_all(dir.path() / "data");
        fs::create_directories(dir.path() / "data");
        c.make(file());
        LogCapture log;
        Session session(options());
        EXPECT_FALSE(session.registered());
        EXPECT_TRUE(log.any_contains("warning Session file " + file().string()));
    }
}

// What is stored is what the next start reads: a registration with 30,000
// settings (2.5 MB) comes back after a restart; one the reader would refuse
// is not stored at all, and the update says so.
TEST_F(SessionTest, WhatIsStoredIsWhatTheNextStartReads) {
    std::string settings = "[";
    // The keys run from K0 to K29999, all distinct, so the table must come back with exactly
    // 30,000 rows.
    for (int i = 0; i < 30000; ++i) {
        settings += (i == 0 ? "" : ", ") + std::string(R"({"settingKey": "K)") + std::to_string(i) +
                    R"(", "settingValue": "value of setting number )" + std::to_string(i) + R"("})";
    }
    settings += "]";
    test::DeviceViewSpec spec;
    spec.settings = settings;
    {
        Session session(options());
        ASSERT_TRUE(session.update_session(test::make_device_view(spec), false, "https://s", true));
    }
    // Makes sure the file is really a large one, over 1 MiB, so that the restart below tests the
    // reader's bound.
    EXPECT_GT(fs::file_size(file()), 1u << 20);
    {
        Session session(options());
        EXPECT_TRUE(session.registered());
        EXPECT_EQ(session.device_settings().size(), 30000u);
        EXPECT_EQ(session.get_device_settings("K29999"), "value of setting number 29999");
    }
    // This single value is as long as the whole file may be, so the text around it exceeds the
    // bound.
    spec.settings = R"([{"settingKey": "BIG", "settingValue": ")" +
                    std::string(MAX_SESSION_FILE_BYTES, 'x') + R"("}])";
    // The file still holds the 30,000 settings. The refused update must leave it byte for byte, so
    // that the next start finds the last good registration.
    const auto before = read_file(file());
    Session session(options());
    LogCapture log;
    EXPECT_FALSE(session.update_session(test::make_device_view(spec), false, "https://s", true));
    // The message spells out the bound, 16777216 bytes (16 MiB), so this text has to follow if the
    // bound changes.
    EXPECT_TRUE(log.any_contains("over the 16777216 a session file may hold: not stored"));
    EXPECT_EQ(read_file(file()), before);
}

TEST_F(SessionTest, TemporaryFilesOfAnInterruptedWriteAreRemoved) {
    fs::create_directories(dir.path() / "data");
    // A leftover is known by its name: the session file's name, a dot and a suffix. Anything else
    // in the folder, such as notes.txt, is not touched.
    const fs::path leftover = dir.path() / "data" / (std::string(SESSION_FILE) + ".a1B2c3");
    const fs::path other = dir.path() / "data" / "notes.txt";
    std::ofstream(leftover) << "{";
    std::ofstream(other) << "kept";
    Session session(options());
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(other));
}

TEST_F(SessionTest, WriteAfterDataDirectoryVanishedLogsAndKeepsState) {
    Session session(options());
    // The folder goes after the constructor has made it. The update logs an error instead of
    // throwing, and the registration holds in memory.
    fs::remove_all(dir.path() / "data");
    LogCapture log;
    session.update_session(sample_view(), false, "https://srv", true);
    EXPECT_TRUE(log.any_contains("error No file found to write session"));
    EXPECT_TRUE(session.registered());
}

class MergeTest : public SessionTest {
  protected:
    // Tests also call this themselves to start over: it builds a new Session on the same folder
    // and registers it with the sample view again.
    void SetUp() override {
        session = std::make_unique<Session>(options());
        session->update_session(sample_view(), false, "https://srv", true);
    }
    // The device code D2 differs from the registered D1. A merge takes it over but does not report
    // it as a change, so an otherwise empty view still gives false.
    DeviceView incoming(const std::string& settings_json,
                        const std::string& peripherals_json = "[]") {
        return DeviceView::from_json(
            Json::parse(R"({"device": {"deviceCode": "D2", "peripherals": )" + peripherals_json +
                        R"(}, "deviceSettings": )" + settings_json + "}"));
    }
    std::unique_ptr<Session> session;
};

TEST_F(MergeTest, SettingsRules) {
    struct Case {
        const char* stored;    // JSON of the value held before, or nullptr for no key
        const char* incoming;  // JSON of the incoming value
        bool changed;
        const char* after;  // JSON of the value held after
    };
    // Equal strings are no change, and a null arriving on "" counts as equal, so the "" stays. A
    // stored null is reported as changed whatever arrives, even another null. Over "5", a null is
    // a real value: it replaces the text.
    const Case cases[] = {
        {R"("5")", R"("10")", true, R"("10")"}, {R"("5")", R"("5")", false, R"("5")"},
        {R"("")", R"("")", false, R"("")"},     {R"("")", "null", false, R"("")"},
        {"null", R"("")", true, R"("")"},       {R"("5")", "null", true, "null"},
        {"null", "null", true, "null"},         {nullptr, R"("1")", true, R"("1")"},
    };
    for (const auto& c : cases) {
        SetUp();
        if (c.stored != nullptr) {
            // Seed the table through a merge of the stored value.
            session->update_device(incoming(R"([{"settingKey": "K", "settingValue": )" +
                                            std::string(c.stored) + "}]"));
        }
        const bool changed = session->update_device(
            incoming(R"([{"settingKey": "K", "settingValue": )" + std::string(c.incoming) + "}]"));
        EXPECT_EQ(changed, c.changed) << (c.stored ? c.stored : "missing") << " <- " << c.incoming;
        // Compares the JSON values, so that null and "" are told apart.
        EXPECT_EQ(session->get_device_setting_value("K"), Json::parse(c.after));
    }
}

TEST_F(MergeTest, KeysMissingFromTheIncomingListStay) {
    // An empty list is not an order to clear the table: a merge adds and replaces, but does not
    // remove.
    EXPECT_FALSE(session->update_device(incoming("[]")));
    EXPECT_EQ(session->get_device_settings("RESULT_DIALOG_TIMEOUT"), "5");
    EXPECT_TRUE(session->update_device(
        incoming(R"([{"settingKey": "HIDE_USERLIST", "settingValue": "false"}])")));
    EXPECT_EQ(session->get_device_settings("HIDE_USERLIST"), "false");
}

TEST_F(MergeTest, PeripheralsAndDeviceCode) {
    // Unknown peripheral codes are not added, and are no change.
    EXPECT_FALSE(
        session->update_device(incoming("[]", R"([{"peripheralCode": "P9", "blocked": true}])")));
    EXPECT_EQ(session->device_view()->device->peripherals.size(), 2u);
    EXPECT_EQ(session->device_view()->device->deviceCode, "D2");
    // Blocking the first FACE peripheral disables the camera.
    EXPECT_TRUE(session->get_peripheral_enabled("FACE"));
    EXPECT_TRUE(
        session->update_device(incoming("[]", R"([{"peripheralCode": "P1", "blocked": true}])")));
    EXPECT_FALSE(session->get_peripheral_enabled("FACE"));
    // An incoming absent value differs from false.
    EXPECT_TRUE(session->update_device(incoming("[]", R"([{"peripheralCode": "P2"}])")));
    // P2 was registered as blocked. An entry that leaves the field out sets it to null rather than
    // keeping true.
    EXPECT_TRUE(session->device_view()->device->peripherals[1]->blocked.is_null());
    EXPECT_THROW(
        session->update_device(DeviceView::from_json(Json::parse(R"({"deviceSettings": []})"))),
        ParseError);
}

// A server may send tens of thousands of settings: merging them grows with
// their number (not its square), and a view a reader holds never changes under it.
TEST_F(MergeTest, LargeMergesScaleLinearlyAndLeaveHeldViewsAlone) {
    // Built directly: parsing the JSON would cost more than the merge.
    const auto view_of = [&](int count, const std::string& value) {
        // The base view supplies the device a merge requires. In the settings added below the
        // value comes first and the key second.
        DeviceView view = incoming("[]");
        view.deviceSettings.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            view.deviceSettings.push_back(DeviceSetting{value, "K" + std::to_string(i)});
        return view;
    };
    // The fastest of three runs of each size, so that a busy machine's
    // pauses do not decide.
    const auto merge_seconds = [&](int count) {
        double fastest = 1e9;
        for (int run = 0; run < 3; ++run) {
            SetUp();
            // Both views are built before the clock starts, so only the three merges are timed.
            const DeviceView first = view_of(count, "a");
            const DeviceView second = view_of(count, "b");
            const auto start = std::chrono::steady_clock::now();
            // The first merge adds every key, the second replaces every value ("a" by "b"), and
            // the third finds nothing different but still has to compare them all.
            EXPECT_TRUE(session->update_device(first));
            EXPECT_TRUE(session->update_device(second));
            EXPECT_FALSE(session->update_device(second));
            fastest = std::min(
                fastest,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return fastest;
    };
    // Only the ratio counts, so the machine's speed drops out. If 10,000 settings take 10 ms,
    // 80,000 may take just under 400 ms, while quadratic growth would need about 640 ms.
    const double small = merge_seconds(10000);
    const double large = merge_seconds(80000);
    EXPECT_EQ(session->get_device_settings("K79999"), "b");
    EXPECT_EQ(session->device_settings().size(), 80002u);  // with the two from registration
    // 8 times the settings: 8 to 20 times the time (caches), the square 64.
    EXPECT_LT(large, 40 * small) << "10,000 settings: " << small << " s, 80,000: " << large << " s";

    // The held view still shows P1 open after the merge, and a newly fetched one shows it blocked.
    // update_device therefore has to put a new view in place, not edit the one it handed out.
    const auto held = session->device_view();
    ASSERT_TRUE(
        session->update_device(incoming("[]", R"([{"peripheralCode": "P1", "blocked": true}])")));
    EXPECT_EQ(held->device->peripherals[0]->blocked, false);
    EXPECT_EQ(session->device_view()->device->peripherals[0]->blocked, true);
}

TEST_F(SessionTest, PeripheralLookups) {
    Session session(options());
    EXPECT_FALSE(session.get_peripheral_enabled("FACE"));  // no device view
    DeviceView view = sample_view();
    view.device->peripherals[0]->blocked = nullptr;
    session.update_session(view, false, "https://srv", true);
    EXPECT_TRUE(session.get_peripheral_enabled("FACE"));  // absent blocked is not blocked
    // A type with no peripheral in the view counts as disabled, as does having no view at all.
    EXPECT_FALSE(session.get_peripheral_enabled("FINGER"));
    session.update_peripheral_connectivity_status("FACE", false);
    // The vector is copied, so it stays valid after the view returned by device_view() is
    // released.
    const auto peripherals = session.device_view()->device->peripherals;
    EXPECT_EQ(peripherals[0]->connected, false);
    EXPECT_EQ(peripherals[1]->connected, true);  // only the first one
}

TEST_F(SessionTest, ThumbnailCache) {
    Session session(options());
    const auto person = [](const char* id, Json modified) {
        Person p;
        p.systemId = id;
        p.modifiedAt = std::move(modified);
        return p;
    };
    const Bytes image = {1, 2, 3};
    // Nothing is cached yet, so retry tells the caller to fetch the picture.
    EXPECT_TRUE(session.get_person_thumbnail(person("A", "2024-01-01 10:00:00")).retry);
    session.update_person_thumbnail(person("A", "2024-01-01 10:00:00"), image);

    struct Case {
        Json given;
        bool retry;
        bool has_image;
    };
    // The cached image serves a person whose date is the stored one or earlier. One second later
    // means the picture may have changed, so retry is set and no image is given. A missing date or
    // one that does not parse, such as 30 February, also gives retry.
    for (const auto& c :
         {Case{"2024-01-01 10:00:00", false, true}, Case{"2024-01-01 09:59:59", false, true},
          Case{"2024-01-01 10:00:01", true, false}, Case{nullptr, true, false},
          Case{"2024-02-30 10:00:00", true, false}, Case{"yesterday", true, false}}) {
        const auto result = session.get_person_thumbnail(person("A", c.given));
        EXPECT_EQ(result.retry, c.retry) << c.given;
        EXPECT_EQ(result.image.has_value(), c.has_image) << c.given;
        if (result.image) {
            EXPECT_EQ(*result.image, image);
        }
    }
    // An equal person replaces the entry; an empty image is no image.
    Person renamed = person("A", "2024-03-01 00:00:00");
    renamed.firstName = "New";
    session.update_person_thumbnail(renamed, {});
    // The entry now records that this person has no picture: no image, but no retry either, so the
    // server need not be asked again.
    const auto empty = session.get_person_thumbnail(person("A", "2024-03-01 00:00:00"));
    EXPECT_FALSE(empty.retry);
    EXPECT_FALSE(empty.image);
}

// The real Secret Service: the test command runs gnome-keyring on a private bus
// and sets KESTRO_TEST_KEYRING=1.
TEST(SecretService, CredentialsRoundTripThroughTheKeyring) {
    if (std::getenv("KESTRO_TEST_KEYRING") == nullptr) {
        GTEST_SKIP() << "needs the keyring the test command starts";
    }
    ASSERT_TRUE(SecretServiceCredentialStore::session_bus_available());
    TempDir dir;
    auto keyring =
        std::make_shared<FallbackCredentialStore>(std::make_unique<SecretServiceCredentialStore>());
    std::string code;
    {
        Session session({dir.str(), keyring});
        code = session.device_code();
        session.update_session(sample_view(), false, "https://srv", true);
    }
    // Had the wrapper fallen back, the credentials would not be in the keyring and the direct
    // lookups below would say nothing about it.
    ASSERT_FALSE(keyring->using_fallback());
    // A fresh store object reads what the keyring holds, not a cache.
    SecretServiceCredentialStore direct;
    const auto stored = direct.lookup(code);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->deviceUsername, "dev-user");
    // The punch key sits beside the credentials, apart from them, and goes with them.
    direct.store_punch_key(code, "a2V5");
    EXPECT_EQ(direct.lookup_punch_key(code), "a2V5");
    EXPECT_EQ(direct.lookup(code)->devicePassword, "s3cret");
    // Reads through the keyring store without the fallback wrapper, so the password can only come
    // from the keyring.
    Session again({dir.str(), std::make_shared<SecretServiceCredentialStore>()});
    EXPECT_EQ(again.device_view()->devicePassword, "s3cret");
    again.update_session(std::nullopt, true, std::nullopt, false);
    EXPECT_FALSE(direct.lookup(code));
    EXPECT_FALSE(direct.lookup_punch_key(code));
}

}  // namespace
}  // namespace kestro
