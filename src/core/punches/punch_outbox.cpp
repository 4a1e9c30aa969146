/*
 * Stores punches in a folder, or in memory when there is no usable folder or key, and decides
 * which one is sent next. On disk a punch is one sealed file, and its state is told by mark files
 * with the same id. A punch goes from keep() to oldest(), is marked in flight around its sending,
 * and ends in remove(), unmark() or set_aside(). A ledger of answered ids and a highest answered
 * sequence keep a punch from being sent twice after a stop or a restored folder. Methods ending in
 * _locked expect mutex_ to be held; the static ones work on a folder without an outbox.
 */
#include "core/punches/punch_outbox.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/model/json_text.h"
#include "core/punches/punch_file.h"
#include "core/state/server_clock.h"
#include "core/util/file_util.h"
#include "core/util/unique_handle.h"

namespace fs = std::filesystem;

namespace kestro {

namespace {

using punch_file::decode;
using punch_file::encode;
using punch_file::new_id;
using punch_file::seal;
using punch_file::sequence_of;
using punch_file::unseal;

constexpr const char* SUFFIX = ".punch";
// An empty file, there while a request is under way. Found with no matching entry in in_flight_,
// it shows that an earlier run stopped in the middle of sending.
constexpr const char* IN_FLIGHT_SUFFIX = ".sending";
// Holds the time and the reason for the operator. While it exists, the punch is not among those
// waiting.
constexpr const char* UNCONFIRMED_SUFFIX = ".unconfirmed";
// An empty file that records the operator's permission. It lets a punch past the two checks for
// punches already answered.
constexpr const char* RESEND_SUFFIX = ".resend";
constexpr const char* ALL_SUFFIXES[] = {SUFFIX, IN_FLIGHT_SUFFIX, UNCONFIRMED_SUFFIX,
                                        RESEND_SUFFIX};
// The ledger: one id to a line, oldest first. It has none of the suffixes above, so deleting or
// moving the punch files leaves it in place.
constexpr const char* ANSWERED_FILE = "answered";
// A kept punch is a camera JPEG and a few fields: anything larger is not one.
constexpr std::size_t MAX_FILE_BYTES = 32u << 20;

// A name that ends in `suffix` after something, and names no other folder.
bool named_with(const std::string& name, std::string_view suffix) {
    // Strictly longer, so that a file called just ".punch" is not taken for a punch with an empty
    // id.
    return name.size() > suffix.size() && name.ends_with(suffix) &&
           name.find('/') == std::string::npos;
}

bool is_punch_name(const std::string& name) {
    return named_with(name, SUFFIX);
}

// Kept punch files and the marks beside them.
bool is_punch_file(const std::string& name) {
    return std::any_of(std::begin(ALL_SUFFIXES), std::end(ALL_SUFFIXES),
                       [&](const char* suffix) { return named_with(name, suffix); });
}

// The caller must have checked that the name ends in the suffix; the characters are cut off
// without looking.
std::string id_of(const std::string& name, std::string_view suffix) {
    return name.substr(0, name.size() - suffix.size());
}

// Asks about the entry itself and not about what a link points to, so a dangling link counts as
// present.
bool present(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// The ids of the punches set aside in `folder` (their marks, whether or not
// the punch is still there).
std::vector<std::string> unconfirmed_ids(const fs::path& folder) {
    std::vector<std::string> ids;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (named_with(name, UNCONFIRMED_SUFFIX))
            ids.push_back(id_of(name, UNCONFIRMED_SUFFIX));
    }
    return ids;
}

// The unconfirmed mark's text: the capture's local time, a tab, the reason.
std::string aside_text(const std::string& time, const std::string& reason) {
    // The kept time contains no tab, so read_aside() can split at the first one and a reason with
    // tabs of its own survives whole.
    std::string text = time + "\t" + reason;
    // One line: the reason may quote a server.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text + "\n";
}

// A file that is missing, too large or a link gives two empty texts. Without a tab the whole text
// counts as the reason and the time stays empty.
std::pair<std::string, std::string> read_aside(const fs::path& path) {
    const auto file = read_regular_file(path, {.max_bytes = 4096, .follow_links = false});
    std::string text = file.status == FileContents::Status::read ? file.text : std::string();
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    const auto tab = text.find('\t');
    if (tab == std::string::npos)
        return {std::string(), text};
    return {text.substr(0, tab), text.substr(tab + 1)};
}

}  // namespace

PunchOutbox::Key PunchOutbox::new_key() {
    return punch_file::new_key();
}

// Marks alone do not count, and a folder that does not exist holds none.
bool PunchOutbox::holds_punches(const fs::path& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (is_punch_name(entry.path().filename().string()))
            return true;
    }
    return false;
}

// The paths are collected first, since it is unspecified whether a running directory iteration
// sees changes to the directory.
void PunchOutbox::delete_all(const fs::path& folder) {
    std::error_code ec;
    std::vector<fs::path> doomed;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (is_punch_file(entry.path().filename().string()))
            doomed.push_back(entry.path());
    }
    for (const auto& path : doomed) {
        // remove() also returns false when the file was gone already, which is no error; only a
        // set `ec` is reported. One failure does not stop the rest.
        if (!fs::remove(path, ec) && ec)
            spdlog::error("Cannot delete {}: {}", path.string(), ec.message());
    }
}

// Moves punches and marks under their old names, so each mark still belongs to its punch. If the
// target cannot be made, everything stays where it is and the result is 0.
std::size_t PunchOutbox::move_all(const fs::path& folder, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to, ec);
    if (!ec)
        fs::permissions(to, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec) {
        spdlog::error("Cannot make {}: {}", to.string(), ec.message());
        return 0;
    }
    std::vector<fs::path> moving;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (is_punch_file(entry.path().filename().string()))
            moving.push_back(entry.path());
    }
    std::size_t moved = 0;
    for (const auto& path : moving) {
        fs::rename(path, to / path.filename(), ec);
        if (ec) {
            spdlog::error("Cannot move {} to {}: {}", path.string(), to.string(), ec.message());
        } else {
            // Adds 1 for a punch and 0 for a mark: a punch with its ".sending" file is two moves
            // but counts once.
            moved += is_punch_name(path.filename().string());
        }
    }
    return moved;
}

const char* state_name(KeptPunchEntry::State state) {
    switch (state) {
        case KeptPunchEntry::State::kept:
            return "kept";
        case KeptPunchEntry::State::in_flight:
            return "in flight";
        case KeptPunchEntry::State::unconfirmed:
            return "unconfirmed";
    }
    return "kept";
}

// Only reads: unlike open_file() it deletes nothing, and a punch that does not open is still
// listed. Without a key, an unconfirmed punch gets its time from its mark and the others have
// none.
std::vector<KeptPunchEntry> PunchOutbox::list(const fs::path& folder,
                                              const std::optional<Key>& key) {
    std::vector<KeptPunchEntry> entries;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!is_punch_name(name))
            continue;
        KeptPunchEntry e;
        e.id = id_of(name, SUFFIX);
        e.sequence = sequence_of(e.id);
        // Tested first because both marks can exist: set_aside_locked() writes this one before it
        // removes the in-flight mark.
        if (present(folder / (e.id + UNCONFIRMED_SUFFIX))) {
            e.state = KeptPunchEntry::State::unconfirmed;
            std::tie(e.time, e.reason) = read_aside(folder / (e.id + UNCONFIRMED_SUFFIX));
        } else if (present(folder / (e.id + IN_FLIGHT_SUFFIX))) {
            e.state = KeptPunchEntry::State::in_flight;
        }
        if (key) {
            const auto file = read_regular_file(
                entry.path(), {.max_bytes = MAX_FILE_BYTES, .follow_links = false});
            const auto plain = file.status == FileContents::Status::read
                                   ? unseal(*key, e.id, file.text)
                                   : std::nullopt;
            // The time from the sealed punch takes the place of the one in the mark, which is
            // plain text.
            if (const auto punch = plain ? decode(*plain, e.id) : std::nullopt)
                e.time = punch->time;
        }
        entries.push_back(std::move(e));
    }
    // A directory is read in no particular order. Ids begin with a zero-padded sequence, so
    // sorting them gives the order of sending.
    std::sort(entries.begin(), entries.end(),
              [](const KeptPunchEntry& a, const KeptPunchEntry& b) { return a.id < b.id; });
    return entries;
}

// Changes only files, so it can work beside a running outbox, which sees the result at its next
// scan. Marks without a punch are passed over, and a punch whose resend mark cannot be written
// stays unconfirmed.
std::size_t PunchOutbox::resend_unconfirmed(const fs::path& folder) {
    std::size_t count = 0;
    std::error_code ec;
    for (const auto& id : unconfirmed_ids(folder)) {
        if (!present(folder / (id + SUFFIX)))
            continue;
        // The resend mark first: a running outbox that sees the unconfirmed
        // mark gone finds the permission to send already there.
        if (const int error = write_file_atomically(folder / (id + RESEND_SUFFIX), "");
            error != 0) {
            spdlog::error("Cannot mark the punch {} for sending: {}", id,
                          std::generic_category().message(error));
            continue;
        }
        // Before the unconfirmed mark goes: a leftover in-flight mark would make an outbox started
        // later set the punch aside again.
        fs::remove(folder / (id + IN_FLIGHT_SUFFIX), ec);
        if (fs::remove(folder / (id + UNCONFIRMED_SUFFIX), ec))
            ++count;
    }
    return count;
}

std::size_t PunchOutbox::discard_unconfirmed(const fs::path& folder) {
    std::size_t count = 0;
    std::error_code ec;
    for (const auto& id : unconfirmed_ids(folder)) {
        // The punch first: its mark alone keeps nothing from being sent.
        const bool removed = fs::remove(folder / (id + SUFFIX), ec);
        for (const char* suffix : {IN_FLIGHT_SUFFIX, RESEND_SUFFIX, UNCONFIRMED_SUFFIX})
            fs::remove(folder / (id + suffix), ec);
        // Counts punches deleted by this call. A mark whose punch was gone already is cleaned up
        // but not counted.
        count += removed ? 1 : 0;
    }
    return count;
}

PunchOutbox::PunchOutbox(Options options) : options_(std::move(options)) {
    answered_up_to_ = options_.answered_up_to;
    // A first guess, raised further down by what the folder and the ledger hold. With the mark 57
    // it is 58, so a new punch never falls into the range taken as answered.
    next_sequence_ = answered_up_to_ + 1;
    // The memory-only outbox: on_disk_ stays false, and the methods use memory_ in place of files.
    if (options_.folder.empty() || !options_.key)
        return;
    std::error_code ec;
    // Ours alone: a link in the folder's place, or in the ledger's, is moved
    // aside, never followed, written through or chmod-ed.
    move_aside_if_link(options_.folder);
    fs::create_directories(options_.folder, ec);
    // Owner-only access is set each time, also on a folder that existed before.
    if (!ec)
        fs::permissions(options_.folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (!ec)
        move_aside_if_link(options_.folder / ANSWERED_FILE);
    // Any failure so far also means memory only. Nothing has been read from the folder at this
    // point.
    if (ec) {
        spdlog::warn("Cannot use {} for punches not yet sent ({}): they are kept in memory",
                     options_.folder.string(), ec.message());
        return;
    }
    on_disk_ = true;
    for (const char* suffix : ALL_SUFFIXES)
        remove_interrupted_writes(options_.folder, suffix);
    remove_interrupted_writes(options_.folder, ANSWERED_FILE);
    // Before the loop over answered_order_ below, which would otherwise find it empty.
    load_answered();
    // Sequences go on past any punch in the folder and any answered.
    std::vector<fs::path> strays;
    for (const auto& entry : fs::directory_iterator(options_.folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!is_punch_file(name))
            continue;
        // Marks count as well as punches. With the mark at 57, a ledger that ends at 58 and a file
        // of sequence 60 in the folder, the next punch gets 61.
        next_sequence_ = std::max(next_sequence_, sequence_of(name) + 1);
        // A mark whose punch is gone (a stop between deleting the two).
        if (!is_punch_name(name)) {
            // The mark's suffix starts at the last dot; what stands before it is the id of the
            // punch it belongs to.
            const std::string id = name.substr(0, name.rfind('.'));
            if (!present(file_of(id)))
                strays.push_back(entry.path());
        }
    }
    for (const auto& id : answered_order_)
        next_sequence_ = std::max(next_sequence_, sequence_of(id) + 1);
    // After the iteration has ended, for the same reason as in delete_all().
    for (const auto& path : strays)
        fs::remove(path, ec);
}

// No ledger, or one that cannot be read, leaves the set empty.
void PunchOutbox::load_answered() {
    const auto file = read_regular_file(options_.folder / ANSWERED_FILE,
                                        {.max_bytes = MAX_FILE_BYTES, .follow_links = false});
    if (file.status != FileContents::Status::read)
        return;
    std::size_t start = 0;
    while (start < file.text.size()) {
        // Without a final line break, find() gives npos and the end of the text is used, so the
        // last id is still read. Empty lines and repeated ids are skipped.
        const std::size_t end = std::min(file.text.find('\n', start), file.text.size());
        std::string id = file.text.substr(start, end - start);
        start = end + 1;
        if (!id.empty() && answered_.insert(id).second)
            answered_order_.push_back(std::move(id));
    }
    forget_answered_beyond(ANSWERED_KEPT);
}

// The set answers whether an id is known and the queue knows which is oldest; both must always
// hold the same ids.
void PunchOutbox::forget_answered_beyond(std::size_t kept) {
    while (answered_order_.size() > kept) {
        answered_.erase(answered_order_.front());
        answered_order_.pop_front();
    }
}

// Puts an id into the ledger, in memory first. If the file cannot be written, this run still knows
// that the punch must not be sent again.
void PunchOutbox::remember_locked(const std::string& id) {
    if (!answered_.insert(id).second)
        return;
    answered_order_.push_back(id);
    if (!on_disk_)
        return;
    const fs::path path = options_.folder / ANSWERED_FILE;
    int error = 0;
    // Normally one line is appended. Only past twice ANSWERED_KEPT is the file rewritten with the
    // latest ANSWERED_KEPT ids, so the costly rewrite comes once in about that many punches.
    if (answered_order_.size() > 2 * ANSWERED_KEPT) {
        // Only the latest: older punches are past any age a punch is kept.
        forget_answered_beyond(ANSWERED_KEPT);
        std::string text;
        for (const auto& kept : answered_order_)
            text += kept + "\n";
        error = write_file_atomically(path, text);
    } else {
        error = append_durably(path, id + "\n");
    }
    if (error != 0) {
        spdlog::error("Cannot remember a sent punch in {}: {}", path.string(),
                      std::generic_category().message(error));
    }
}

fs::path PunchOutbox::file_of(const std::string& id) const {
    return options_.folder / (id + SUFFIX);
}

fs::path PunchOutbox::marker_of(const std::string& id, const char* suffix) const {
    return options_.folder / (id + suffix);
}

// How long ago the punch was taken, by the best clock at hand. Taken at boot time 10000 ms and
// asked at 70000 ms of the same boot, it is 60 seconds old. Across boots the result can be
// negative if the wall clock was set back; such a punch does not count as too old.
PunchOutbox::Clock::duration PunchOutbox::age(const KeptPunch& punch) const {
    using std::chrono::milliseconds;
    const ServerClock* clock = options_.clock.get();
    // Within its boot, the boot clock counts: no setting of the wall clock
    // moves it.
    if (clock != nullptr && punch.boot_time >= 0 && !punch.boot_id.empty() &&
        punch.boot_id == clock->boot_id())
        return clock->boot_time() - milliseconds(punch.boot_time);
    // The capture by the wall clock, with the correction known at the time, so that it compares
    // with a wall clock corrected by the server's.
    const auto captured =
        Clock::time_point(std::chrono::seconds(punch.captured_at)) + milliseconds(punch.offset);
    // Across boots, the server's clock, when this boot has a reading of it.
    if (clock != nullptr) {
        if (const auto reading = clock->latest_of_this_boot())
            return options_.clocks.wall() + reading->offset - captured;
    }
    return options_.clocks.wall() - captured;
}

// Reads the folder anew each time and caches nothing, which is how an operator's resend or
// discard, made on the files alone, is noticed.
PunchOutbox::Scan PunchOutbox::scan_locked() {
    Scan scan;
    if (!on_disk_) {
        for (const auto& [id, punch] : memory_)
            (memory_aside_.count(id) != 0 ? scan.unconfirmed : scan.waiting).push_back(id);
        return scan;
    }
    std::set<std::string> aside;
    std::vector<std::string> ids;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(options_.folder, ec)) {
        const std::string name = entry.path().filename().string();
        // Links and folders with a punch's name are ignored.
        if (is_punch_name(name) && entry.symlink_status(ec).type() == fs::file_type::regular) {
            ids.push_back(id_of(name, SUFFIX));
        } else if (named_with(name, UNCONFIRMED_SUFFIX)) {
            aside.insert(id_of(name, UNCONFIRMED_SUFFIX));
        }
    }
    // oldest() and oldest_kept_at() rely on this order: the first id waiting is the next to be
    // sent.
    std::sort(ids.begin(), ids.end());
    for (auto& id : ids)
        (aside.count(id) != 0 ? scan.unconfirmed : scan.waiting).push_back(std::move(id));
    return scan;
}

// Gives `punch` its sequence and id, which keep_unconfirmed() needs afterwards. The limit counts
// waiting punches only: with max_count 3 and three waiting, a fourth is refused, however many are
// unconfirmed.
bool PunchOutbox::keep_locked(KeptPunch& punch) {
    if (scan_locked().waiting.size() >= options_.max_count) {
        spdlog::error("The punch of {} cannot be kept: {} punches wait already", punch.time,
                      options_.max_count);
        return false;
    }
    std::string sealed;
    try {
        // The number is used up only when the punch has been kept; after a failure the next punch
        // gets the same sequence with a new random part.
        punch.sequence = next_sequence_;
        punch.id = new_id(punch.sequence);
        if (on_disk_)
            sealed = seal(*options_.key, punch.id, encode(punch));
    } catch (const std::exception& e) {
        spdlog::error("Cannot keep the punch of {}: {}", punch.time, e.what());
        return false;
    }
    if (!on_disk_) {
        ++next_sequence_;
        memory_[punch.id] = punch;
        return true;
    }
    // Written atomically, so a scan or a stop in between never meets half a punch.
    if (const int error = write_file_atomically(file_of(punch.id), sealed); error != 0) {
        spdlog::error("Cannot keep the punch of {} in {}: {}", punch.time, options_.folder.string(),
                      std::generic_category().message(error));
        return false;
    }
    ++next_sequence_;
    return true;
}

bool PunchOutbox::keep(KeptPunch punch) {
    std::lock_guard lock(mutex_);
    return keep_locked(punch);
}

// Keeping and setting aside happen under one lock, so oldest() cannot hand the punch out for
// sending in between.
bool PunchOutbox::keep_unconfirmed(KeptPunch punch, const std::string& reason) {
    std::lock_guard lock(mutex_);
    if (!keep_locked(punch))
        return false;
    set_aside_locked(punch.id, punch.time, reason);
    return true;
}

// Needs the key, so it is for the outbox on disk only. A file that yields no punch is deleted, or
// it would come up again at each scan; its marks, if any, go at the next start.
std::optional<KeptPunch> PunchOutbox::open_file(const std::string& id) {
    const fs::path path = file_of(id);
    std::optional<KeptPunch> punch;
    const auto file = read_regular_file(path, {.max_bytes = MAX_FILE_BYTES, .follow_links = false});
    // Gone meanwhile: discarded by the operator.
    if (file.status == FileContents::Status::missing)
        return std::nullopt;
    if (file.status == FileContents::Status::read) {
        if (const auto plain = unseal(*options_.key, id, file.text))
            punch = decode(*plain, id);
    }
    if (!punch) {
        std::error_code ec;
        spdlog::warn("Kept punch {} does not open (damaged, or sealed under another key): deleted",
                     path.filename().string());
        fs::remove(path, ec);
    }
    return punch;
}

void PunchOutbox::set_aside_locked(const std::string& id, const std::string& time,
                                   const std::string& reason) {
    spdlog::warn(
        "The punch of {} may have been recorded ({}): set aside as unconfirmed, for the "
        "operator to resend or discard",
        time, reason);
    // The sending is over as far as this run is concerned, whether or not the mark below can be
    // written.
    in_flight_.erase(id);
    if (!on_disk_) {
        memory_aside_[id] = reason;
        return;
    }
    std::error_code ec;
    if (const int error =
            write_file_atomically(marker_of(id, UNCONFIRMED_SUFFIX), aside_text(time, reason));
        error != 0) {
        // Still in flight on disk: the next start sets it aside again.
        spdlog::error("Cannot set the punch of {} aside: {}", time,
                      std::generic_category().message(error));
        return;
    }
    // Only after the new mark is on disk: a stop in between leaves both, which reads as
    // unconfirmed. The resend mark goes too, so the operator's permission holds for one attempt.
    fs::remove(marker_of(id, IN_FLIGHT_SUFFIX), ec);
    fs::remove(marker_of(id, RESEND_SUFFIX), ec);
}

// The punch is looked up for its time, which the mark records. If it has gone meanwhile, no mark
// is made.
void PunchOutbox::set_aside(const std::string& id, const std::string& reason) {
    std::lock_guard lock(mutex_);
    // Ids become file names, so an empty one, or one with a slash that would lead to another
    // folder, is refused. The other public methods taking an id do the same, apart from unmark(),
    // which accepts only ids it finds in in_flight_.
    if (id.empty() || id.find('/') != std::string::npos)
        return;
    std::string time;
    if (!on_disk_) {
        const auto it = memory_.find(id);
        if (it == memory_.end())
            return;
        time = it->second.time;
    } else if (const auto punch = open_file(id)) {
        time = punch->time;
    } else {
        return;
    }
    set_aside_locked(id, time, reason);
}

// Deletes unconfirmed punches past the age limit and says whether there were any. After a check at
// 10:00, a call at 10:30 returns false at once and one at 11:00 looks again.
bool PunchOutbox::expire_unconfirmed_locked(const std::vector<std::string>& ids) {
    // Opening each is not free: once an hour is often enough for an age
    // bound counted in hours.
    const auto now = options_.clocks.steady();
    if (unconfirmed_checked_ && now - *unconfirmed_checked_ < std::chrono::hours(1))
        return false;
    unconfirmed_checked_ = now;
    bool expired = false;
    for (const auto& id : ids) {
        std::optional<KeptPunch> punch;
        if (on_disk_) {
            punch = open_file(id);
        } else {
            // at() cannot throw here: the id comes from a scan made under the same lock.
            punch = memory_.at(id);
        }
        if (!punch || age(*punch) <= options_.max_age)
            continue;
        spdlog::warn("The unconfirmed punch of {} was not resent within {} hours: deleted",
                     punch->time, options_.max_age.count());
        remove_locked(id);
        expired = true;
    }
    return expired;
}

// Returns the first waiting punch that may be sent, clearing away or setting aside those before it
// that may not. The punch stays in the outbox until remove(), so asking again gives the same one.
// The checks run in order: answered, cut short, restored, too old.
std::optional<KeptPunch> PunchOutbox::oldest() {
    std::lock_guard lock(mutex_);
    const Scan scan = scan_locked();
    if (expire_unconfirmed_locked(scan.unconfirmed))
        sorted_out_ = true;
    for (const std::string& id : scan.waiting) {
        std::optional<KeptPunch> punch;
        if (on_disk_) {
            punch = open_file(id);
        } else {
            punch = memory_.at(id);
        }
        // The file was gone or did not open; the next punch gets its turn.
        if (!punch)
            continue;
        punch->sequence = sequence_of(id);
        // The file holds neither of these two: the sequence comes from the id, the permission from
        // the mark beside the file.
        punch->resend = on_disk_ && present(marker_of(id, RESEND_SUFFIX));
        if (answered_.count(id) != 0 && !punch->resend) {
            // Its answer was written down before the file went: a stop came
            // between the two.
            spdlog::warn("The kept punch of {} has been sent before: deleted, not sent again",
                         punch->time);
            remove_locked(id);
            sorted_out_ = true;
            continue;
        }
        // in_flight_ starts empty in each run, so a mark without an entry there was left by an
        // earlier one. Whether the server got that request is unknown, so it is not simply
        // repeated. This holds for a resent punch as well.
        if (on_disk_ && in_flight_.count(id) == 0 && present(marker_of(id, IN_FLIGHT_SUFFIX))) {
            set_aside_locked(id, punch->time, "its sending was cut short");
            sorted_out_ = true;
            continue;
        }
        // The id is missing from the ledger, yet the sequence lies in the answered range: with the
        // mark at 57, a punch 55 that turns up again was restored from a copy. Only the operator
        // can decide about it.
        if (!punch->resend && punch->sequence <= answered_up_to_) {
            set_aside_locked(id, punch->time, "restored, already answered");
            sorted_out_ = true;
            continue;
        }
        // A punch exactly as old as the limit is still sent.
        if (age(*punch) > options_.max_age) {
            spdlog::warn("The punch of {} was not sent within {} hours: deleted unsent",
                         punch->time, options_.max_age.count());
            remove_locked(id);
            sorted_out_ = true;
            continue;
        }
        return punch;
    }
    return std::nullopt;
}

// Says whether oldest() has deleted or set aside punches on its own since the last call, and
// clears the note, so each change is reported once.
bool PunchOutbox::take_sorted_out() {
    std::lock_guard lock(mutex_);
    return std::exchange(sorted_out_, false);
}

// Has to succeed before the request goes out: without the mark on disk, a later start could not
// tell that the server may already have the punch.
bool PunchOutbox::mark_in_flight(const std::string& id) {
    std::lock_guard lock(mutex_);
    if (id.empty() || id.find('/') != std::string::npos)
        return false;
    if (on_disk_) {
        if (const int error = write_file_atomically(marker_of(id, IN_FLIGHT_SUFFIX), "");
            error != 0) {
            spdlog::error("Cannot mark a kept punch as being sent in {}: {}",
                          options_.folder.string(), std::generic_category().message(error));
            return false;
        }
    }
    // Entered only after the mark is written. From now on oldest() takes the mark for this run's
    // own and does not set the punch aside.
    in_flight_.insert(id);
    return true;
}

// For a punch that may be tried again: with its mark gone it simply waits. An id that is not in
// flight is ignored.
void PunchOutbox::unmark(const std::string& id) {
    std::lock_guard lock(mutex_);
    if (in_flight_.erase(id) == 0 || !on_disk_)
        return;
    std::error_code ec;
    if (!fs::remove(marker_of(id, IN_FLIGHT_SUFFIX), ec) && ec) {
        // Left, the mark would set the punch aside at the next start.
        spdlog::error("Cannot clear the sending mark of a kept punch: {}", ec.message());
    }
}

void PunchOutbox::remove(const std::string& id) {
    if (id.empty() || id.find('/') != std::string::npos)
        return;
    std::optional<std::uint64_t> mark;
    std::unique_lock lock(mutex_);
    remove_locked(id);
    // The highest answered sequence only ever rises. A resent punch with a lower sequence leaves
    // it alone, and then nothing is passed on.
    if (const auto sequence = sequence_of(id); sequence > answered_up_to_) {
        answered_up_to_ = sequence;
        mark = sequence;
    }
    // Given out in order, outside the outbox's lock: the store may take its
    // time, and a punch being kept need not wait for it.
    std::lock_guard marks(mark_mutex_);
    // mark_mutex_ was taken while mutex_ was still held, so two removals pass their marks on in
    // the order they raised them: after 57 and 58, the store is left with 58 and not with 57.
    lock.unlock();
    if (mark && options_.keep_answered_up_to)
        options_.keep_answered_up_to(*mark);
}

// Also used for punches that are too old, so those enter the ledger too; the highest answered
// sequence is raised by remove() alone.
void PunchOutbox::remove_locked(const std::string& id) {
    // Remembered first: a file that outlives this is never sent again.
    remember_locked(id);
    in_flight_.erase(id);
    if (!on_disk_) {
        memory_.erase(id);
        memory_aside_.erase(id);
        return;
    }
    std::error_code ec;
    if (!fs::remove(file_of(id), ec) && ec) {
        spdlog::error("Cannot delete kept punch {}: {} (it will not be sent again)",
                      file_of(id).filename().string(), ec.message());
    }
    // The marks go after the punch. A stop in between leaves marks without a punch, which the
    // constructor clears away.
    for (const char* suffix : {IN_FLIGHT_SUFFIX, RESEND_SUFFIX, UNCONFIRMED_SUFFIX}) {
        if (!fs::remove(marker_of(id, suffix), ec) && ec)
            spdlog::error("Cannot delete {}: {}", marker_of(id, suffix).filename().string(),
                          ec.message());
    }
}

// On disk the file's modification time is used, so nothing has to be unsealed; in memory it is the
// capture time. None is also the answer when the file's time cannot be read.
std::optional<PunchOutbox::Clock::time_point> PunchOutbox::oldest_kept_at() {
    std::lock_guard lock(mutex_);
    const auto scan = scan_locked();
    if (scan.waiting.empty())
        return std::nullopt;
    if (!on_disk_)
        return Clock::time_point(
            std::chrono::seconds(memory_.at(scan.waiting.front()).captured_at));
    std::error_code ec;
    const auto written = fs::last_write_time(file_of(scan.waiting.front()), ec);
    if (ec)
        return std::nullopt;
    // The file system's clock may have another epoch than the system clock, hence the conversion
    // before the units are adjusted.
    return std::chrono::time_point_cast<Clock::duration>(std::chrono::file_clock::to_sys(written));
}

// Scans the folder at each call, as does the count below. Files are counted by name and not
// opened, so one that will not unseal still counts.
std::size_t PunchOutbox::count() {
    std::lock_guard lock(mutex_);
    return scan_locked().waiting.size();
}

std::size_t PunchOutbox::unconfirmed_count() {
    std::lock_guard lock(mutex_);
    return scan_locked().unconfirmed.size();
}

// The ledger and the next sequence stay as they are: a punch kept afterwards still gets a new
// number, and answered ids stay known.
void PunchOutbox::clear() {
    std::lock_guard lock(mutex_);
    if (on_disk_)
        delete_all(options_.folder);
    memory_.clear();
    memory_aside_.clear();
    in_flight_.clear();
}

}  // namespace kestro
