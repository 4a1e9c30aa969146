/*
 * Carries out one operator command on the punches kept in a data folder and reports the result as
 * text. An option it does not know is turned away before the folder is locked. For a known one the
 * lock is tried first and, if obtained, held until the command returns; finding it taken does not
 * stop the command, it only changes the wording of the resend message. Listing also opens the
 * session, since the punches' key comes from it, while resending and discarding need just the
 * folder.
 */
#include "core/kiosk/punch_commands.h"

#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/config/app_paths.h"
#include "core/punches/offline_punches.h"
#include "core/punches/punch_outbox.h"
#include "core/state/session.h"
#include "core/util/file_util.h"

namespace kestro {

namespace {

namespace fs = std::filesystem;

// A reason may quote a server: shown without its control characters.
std::string printable(const std::string& text) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would count as -61, below
    // 0x20, and turn into '?'.
    std::string out;
    for (const char c : text)
        out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    return out;
}

std::string punches(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " punch" : " punches");
}

// Holds the folder's lock while it can: then no kiosk runs on the folder, and
// none starts until the command is done.
class FolderLock {
  public:
    // EWOULDBLOCK is read as the lock being held elsewhere; after any other failure running_ is
    // false and no lock is held. errno has to be read right after lock_file, before another call
    // can change it.
    explicit FolderLock(const fs::path& data_directory)
        : fd_(lock_file(data_directory / "kiosk.lock")),
          running_(fd_ < 0 && errno == EWOULDBLOCK) {}
    ~FolderLock() {
        if (fd_ >= 0)
            close(fd_);
    }
    // A copy would close the same descriptor a second time.
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool kiosk_running() const { return running_; }

  private:
    // Must stay declared before running_, whose initializer reads it: members are initialized in
    // declaration order.
    int fd_;
    bool running_;
};

int list(std::ostream& out, const fs::path& folder, const std::string& data_directory,
         std::shared_ptr<CredentialStore> store) {
    Session session(Session::Options{data_directory, std::move(store)});
    const auto entries = PunchOutbox::list(folder, stored_punch_key(session));
    if (entries.empty()) {
        out << "No kept punches in " << folder.string() << "\n";
        return 0;
    }
    std::size_t unconfirmed = 0;
    out << punches(entries.size()) << " kept in " << folder.string() << ":\n";
    for (const auto& e : entries) {
        // An entry with an empty time is still listed and counted, with a note in place of the
        // time.
        out << "  " << (e.time.empty() ? std::string("(does not open)") : e.time) << "  "
            << state_name(e.state);
        if (!e.reason.empty())
            out << "  " << printable(e.reason);
        out << "\n";
        unconfirmed += e.state == KeptPunchEntry::State::unconfirmed ? 1 : 0;
    }
    if (unconfirmed > 0) {
        out << punches(unconfirmed)
            << " may have been recorded: check them with the server's records, then "
               "--resend-unconfirmed or --discard-unconfirmed\n";
    }
    return 0;
}

}  // namespace

std::optional<int> run_punch_command(const std::string& option, std::ostream& out) {
    return run_punch_command(option, out, app_paths().APP_DATA_DIRECTORY,
                             make_default_credential_store());
}

std::optional<int> run_punch_command(const std::string& option, std::ostream& out,
                                     const std::string& data_directory,
                                     std::shared_ptr<CredentialStore> store) {
    if (option != "--punches" && option != "--resend-unconfirmed" &&
        option != "--discard-unconfirmed")
        return std::nullopt;
    const fs::path folder = fs::path(data_directory) / OUTBOX_FOLDER;
    // The lock needs a name: an unnamed temporary would be destroyed at the end of this line,
    // before the command does its work.
    const FolderLock lock(data_directory);
    if (option == "--punches")
        return list(out, folder, data_directory, std::move(store));
    if (option == "--resend-unconfirmed") {
        const std::size_t count = PunchOutbox::resend_unconfirmed(folder);
        spdlog::warn("The operator asked for {} unconfirmed punches to be sent once more", count);
        out << punches(count) << " will be sent once more "
            << (lock.kiosk_running() ? "by the running kiosk, within a minute"
                                     : "when the kiosk next starts")
            << "\n";
        return 0;
    }
    const std::size_t count = PunchOutbox::discard_unconfirmed(folder);
    spdlog::warn("The operator discarded {} unconfirmed punches", count);
    out << punches(count) << " discarded\n";
    return 0;
}

}  // namespace kestro
