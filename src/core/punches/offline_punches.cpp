/*
 * Keeps punches that never reached the server and has them sent later, tying together the
 * credential store, the outbox and the sender. A punch enters through keep() or
 * keep_unconfirmed(), which open the outbox on first use; the sender then takes it from the
 * outbox, `send` passes it to the data service, and `answered` logs the verdict, updates the
 * counts and tells the listener. All of this shares one State, held strongly by the owner and the
 * opening thread and weakly by callbacks. Where both locks are needed, open_mutex is taken before
 * mutex. stop() ends sending but leaves the files; discard() deletes them too.
 */
#include "core/punches/offline_punches.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <charconv>
#include <filesystem>
#include <mutex>

#include "core/api/api.h"
#include "core/model/outside_text.h"
#include "core/state/server_clock.h"
#include "core/state/session.h"
#include "core/util/base64.h"
#include "core/util/time_util.h"

namespace kestro {

// Shared so that the opening thread can go on after the OfflinePunches object is gone. `options`,
// `listeners` and `folder` are filled in by the constructor and not changed afterwards, which is
// why they are read without a lock.
struct OfflinePunches::State {
    State(Runtime& r, Session& s, DataService& d) : runtime(r), session(s), data_service(d) {}
    Runtime& runtime;  // outlives the threads, which it joins

    // Held by reference, like the data service: the callbacks handed to the outbox and the sender
    // use them directly, so both must live as long as those callbacks can run.
    Session& session;
    DataService& data_service;
    OfflinePunchOptions options;
    Listeners listeners;
    std::filesystem::path folder;
    // Held while the outbox opens (the credential store may take its time),
    // a punch is kept or all are discarded; never on the UI thread.
    std::mutex open_mutex;
    // Held only for a moment: guards the three below.
    std::mutex mutex;
    // Set once, by open(), and not replaced after that. Callers copy the pointer under `mutex` and
    // then work on the copy unlocked, since outbox calls read and write files.
    std::shared_ptr<PunchOutbox> outbox;  // once opened
    std::shared_ptr<PunchSender> sender;
    // Set by stop() and never cleared: open() then opens nothing more and makes no sender.
    bool closed = false;
    // Set by discard() alone. It is kept apart from `closed` because keep_unconfirmed() still has
    // to work after a plain stop.
    bool discarded = false;
    // The last counts taken by count_changed(), atomic so that readers need neither a lock nor a
    // folder scan.
    std::atomic<std::size_t> waiting{0};
    std::atomic<std::size_t> unconfirmed{0};
    // Unlike the two above, this is the count itself, raised by the callbacks and not derived from
    // the outbox. It starts at zero in each run.
    std::atomic<std::size_t> refused{0};
    // Any call the server answers wakes the sender.
    Subscription answer_listener;
};

namespace {

// What the credential store's text comes down to, or a key just made. `made_now` tells open() that
// punches already in the folder were sealed under some other key.
struct OutboxKey {
    PunchOutbox::Key key;
    bool made_now = false;  // the store held none, or none usable
    // The highest sequence answered, kept with the key: "<key> <mark>".
    std::uint64_t answered_up_to = 0;
};

// Key and mark share one text, so that they are stored and lost together. Base64 has no blank in
// its alphabet, so the first blank ends the key. With the mark 57 the text is the key, a blank and
// "57"; a mark of 0 is left out.
std::string key_text(const PunchOutbox::Key& key, std::uint64_t answered_up_to) {
    std::string text = base64_encode(key.data(), key.size());
    if (answered_up_to > 0)
        text += " " + std::to_string(answered_up_to);
    return text;
}

// The reverse of key_text(). Without a blank, `blank` is npos and the whole text is taken as the
// key, with the mark staying 0. A damaged mark makes the whole text unusable, key included.
std::optional<OutboxKey> read_key_text(const std::string& text) {
    const auto blank = text.find(' ');
    const auto bytes = base64_decode(text.substr(0, blank));
    OutboxKey found;
    // The size must match exactly before the copy below, which writes into a fixed array of 32
    // bytes.
    if (!bytes || bytes->size() != found.key.size())
        return std::nullopt;
    std::copy(bytes->begin(), bytes->end(), found.key.begin());
    if (blank != std::string::npos) {
        const std::string mark = text.substr(blank + 1);
        // The number has to fill the rest of the text: "57" is read, while "57x", an empty mark or
        // one too large for 64 bits is rejected.
        const auto [end, error] =
            std::from_chars(mark.data(), mark.data() + mark.size(), found.answered_up_to);
        if (error != std::errc() || end != mark.data() + mark.size())
            return std::nullopt;
    }
    return found;
}

// The outbox key from the credential store, a new one stored there when it
// holds none; nullopt when the store cannot keep it.
std::optional<OutboxKey> outbox_key(Session& session) {
    const std::string code = session.device_code();
    auto& store = session.credential_store();
    try {
        // A store that holds nothing and a text that cannot be read both lead on to a new key;
        // only the second is worth a warning.
        if (const auto text = store.lookup_punch_key(code)) {
            if (auto found = read_key_text(*text))
                return found;
            spdlog::warn("The stored punch key is unusable: a new one replaces it");
        }
        // Stored before it is returned: if storing throws, nullopt comes back and no punch is
        // sealed on disk under a key that the next run could not find.
        OutboxKey made{PunchOutbox::new_key(), true, 0};
        store.store_punch_key(code, key_text(made.key, 0));
        return made;
    } catch (const CredentialStoreError& e) {
        spdlog::warn(
            "Secret Service not usable ({}): punches not yet sent are kept in memory for this run "
            "only",
            e.what());
        return std::nullopt;
    } catch (const std::exception& e) {  // no random bytes for a key
        spdlog::error("No key for punches not yet sent ({}): they are kept in memory for this run",
                      e.what());
        return std::nullopt;
    }
}

// Person and verdict of a kept punch the server has answered, for the log.
void log_answer(const KeptPunch& punch, const PunchSender::Reply& reply) {
    // A refusal has no record to describe, so the log gets the punch's time and the status code
    // alone.
    if (!reply.success()) {
        spdlog::warn("The server refused the kept punch of {}: {}", punch.time,
                     log_text_of(reply.statusCode));
        return;
    }
    // Both the return value and its event log may be missing from a successful reply. The pointer
    // refers into `reply` and is used only within this call.
    const Eventlog* log =
        reply.returnValue && reply.returnValue->eventlog ? &*reply.returnValue->eventlog : nullptr;
    const std::string who =
        log != nullptr && log->person ? log_text_of(log->person->systemId) : "nobody";
    const std::string what = log != nullptr ? log_text_of(log->eventType) : "no event";
    spdlog::info("The kept punch of {} is recorded: {} {}", punch.time, who, what);
}

}  // namespace

// Reads with the same parser as outbox_key() but replaces nothing: an unusable text gives nullopt
// and stays in the store as it is.
std::optional<PunchOutbox::Key> stored_punch_key(Session& session) {
    try {
        if (const auto text = session.credential_store().lookup_punch_key(session.device_code())) {
            if (const auto found = read_key_text(*text))
                return found->key;
        }
    } catch (const std::exception& e) {
        spdlog::warn("Cannot read the punch key: {}", e.what());
    }
    return std::nullopt;
}

// A boot time counts from the start of its own boot, so it can be compared with the server's clock
// only while that boot is still running. With no clock, no recorded boot time or another boot, the
// kept time stands.
std::string time_to_send(const KeptPunch& punch, const ServerClock* clock) {
    if (clock == nullptr || punch.boot_time < 0 || punch.boot_id != clock->boot_id())
        return punch.time;
    const auto truth = clock->true_time_at(std::chrono::milliseconds(punch.boot_time));
    if (!truth)
        return punch.time;
    // The moment `punch.time` stands for: the wall clock at the capture plus the correction it
    // already carried. With captured_at 1000 and offset 5000 this is second 1005; if the server's
    // clock puts the capture at second 1300, the two are 295 seconds apart.
    const auto kept =
        std::chrono::system_clock::time_point(std::chrono::seconds(punch.captured_at)) +
        std::chrono::milliseconds(punch.offset);
    // Only a difference past the rule's threshold changes the kept time.
    if (std::chrono::abs(*truth - kept) <= ServerClock::CORRECTION_THRESHOLD)
        return punch.time;
    // Only the text to be sent changes. The punch is const here and keeps its own time, so another
    // attempt works the correction out afresh.
    std::string corrected = local_time_text(*truth);
    spdlog::info("The kept punch of {} is sent as {}, by the server's clock", punch.time,
                 corrected);
    return corrected;
}

// Touches neither the credential store nor the outbox folder; that waits for start() or the first
// punch. The state is complete before another thread can see it.
OfflinePunches::OfflinePunches(Runtime& runtime, Session& session, DataService& data_service,
                               OfflinePunchOptions options, Listeners listeners)
    : state_(std::make_shared<State>(runtime, session, data_service)) {
    state_->options = std::move(options);
    state_->listeners = std::move(listeners);
    state_->folder = std::filesystem::path(session.data_directory()) / OUTBOX_FOLDER;
}

// Files of punches not yet sent stay in the folder, where the next start() finds them.
OfflinePunches::~OfflinePunches() {
    stop();
}

void OfflinePunches::start() {
    // Connected even when nothing is opened below, since a later keep() may still open the outbox
    // and make a sender. The callback holds the state weakly: the state owns this subscription,
    // and a strong pointer would keep both alive.
    state_->answer_listener =
        state_->data_service.answered().connect([weak = std::weak_ptr<State>(state_)] {
            if (const auto state = weak.lock()) {
                std::lock_guard lock(state->mutex);
                if (state->sender)
                    state->sender->server_reachable();
            }
        });
    // Punches left by an earlier run are still sent after the feature has been switched off.
    // Unconfirmed ones count here too, as their punch file is still in the folder.
    if (!enabled() && !PunchOutbox::holds_punches(state_->folder))
        return;  // nothing to keep, nothing to send: the kiosk as it always was
    // The thread gets a strong pointer, as the opening may outlast this object. It takes
    // open_mutex because open() expects its caller to hold it.
    state_->runtime.keep_until_exit("punch-outbox", [state = state_] {
        std::lock_guard lock(state->open_mutex);
        open(state);
    });
}

// Opens the outbox and makes its sender, once. The caller must hold open_mutex and must not hold
// `mutex`, which is taken here twice for short moments. A second call, or one after stop(),
// returns without doing anything.
void OfflinePunches::open(const std::shared_ptr<State>& shared) {
    State& state = *shared;
    {
        // Let go before the slow work below, so that stop() and server_reachable() need not wait
        // for the credential store. open_mutex keeps a second opening out in the meantime.
        std::lock_guard lock(state.mutex);
        if (state.outbox || state.closed)
            return;
    }
    const auto key = outbox_key(state.session);
    if (key && key->made_now && PunchOutbox::holds_punches(state.folder)) {
        // Sealed under a key that is gone: none would open. Set aside, not
        // deleted, should the key come back.
        const auto aside = state.folder.parent_path() / UNOPENED_FOLDER;
        // The target lies beside the outbox, not inside it, so scans of the outbox no longer meet
        // these punches. This has to happen before the outbox is constructed, which reads the
        // folder.
        const std::size_t moved = PunchOutbox::move_all(state.folder, aside);
        spdlog::warn("The key of the kept punches is gone: {} kept punches moved unsent to {}",
                     moved, aside.string());
    }
    // Sequences answered go with the key, outside the folder: a folder
    // restored from a copy cannot send them again.
    Session& session = state.session;
    // A copy, so that the callbacks below stay with the registration this outbox was opened for.
    const std::string device_code = session.device_code();
    std::function<void(std::uint64_t)> keep_mark;
    if (key) {
        // Called by PunchOutbox::remove() when a higher sequence has been answered. The key is
        // written again with each mark because the two share one text. An exception ends here: the
        // punch has been answered already, and failing to note the mark must not look like a
        // failed sending.
        keep_mark = [&session, device_code, k = key->key](std::uint64_t mark) {
            try {
                session.credential_store().store_punch_key(device_code, key_text(k, mark));
            } catch (const std::exception& e) {
                spdlog::error("Cannot keep the sent punches' mark with their key: {}", e.what());
            }
        };
    }
    // Without a key both `folder` and `key` stay empty, which the outbox takes as the order to
    // keep punches in memory.
    PunchOutbox::Options options{.folder = key ? state.folder : std::filesystem::path(),
                                 .key = key ? std::optional(key->key) : std::nullopt,
                                 .max_count = state.options.max_count,
                                 .max_age = state.options.max_age,
                                 .clocks = state.options.clocks,
                                 .clock = state.data_service.server_clock(),
                                 .answered_up_to = key ? key->answered_up_to : 0,
                                 .keep_answered_up_to = std::move(keep_mark)};
    auto opened = std::make_shared<PunchOutbox>(std::move(options));

    // The sender's calls hold the state weakly: it owns the sender.
    std::weak_ptr<State> weak = shared;
    DataService& data_service = state.data_service;
    auto send = [&data_service, device_code](const KeptPunch& punch,
                                             const std::function<bool()>& written) {
        // A punch carries the device code it was taken under. Sent with this session it would be
        // recorded for the wrong registration, so it is turned away before any request is made.
        if (punch.device_code != device_code)
            throw UnsendablePunch("taken for another registration");
        // The time goes in as a function, so that it is worked out when asked for, with the clock
        // reading of that moment. The function refers to `punch` and is good only during this
        // call.
        return data_service.register_event_at(punch.jpeg, "FACE", std::function<std::string()>([&] {
                                                  return time_to_send(
                                                      punch, data_service.server_clock().get());
                                              }),
                                              punch.timezone, written);
    };
    const auto listeners = state.listeners;
    // Runs for accepted and refused punches alike. The listeners are a copy, so `sent` can still
    // be called when the state is already gone; only the counting is skipped then.
    auto answered = [listeners, weak](const KeptPunch& punch, const PunchSender::Reply& reply) {
        log_answer(punch, reply);
        if (const auto held = weak.lock()) {
            // The person was told "Saved": a refusal now is the operator's to know.
            if (!reply.success())
                ++held->refused;
            // After the refusal has been added, because count_changed() copies `refused` into what
            // the listener gets.
            count_changed(*held);
        }
        // The listener hears only of punches recorded for a person. A successful reply without an
        // event log or without a person is logged above and goes no further.
        const Person* person = reply.success() && reply.returnValue &&
                                       reply.returnValue->eventlog &&
                                       reply.returnValue->eventlog->person
                                   ? &*reply.returnValue->eventlog->person
                                   : nullptr;
        if (person != nullptr && listeners.sent)
            listeners.sent(punch, *reply.returnValue);
    };
    {
        // stop() sets `closed` under this same mutex. Either it comes later and finds the sender
        // to stop, or it came first and no sender is made. The outbox is published in both cases,
        // so that keep_unconfirmed() can still use it.
        std::lock_guard lock(state.mutex);
        state.outbox = opened;
        if (!state.closed) {
            PunchSender::Listeners lost;
            // Counted like a refusal by the server: the punch will not be recorded, and the
            // operator sees the number.
            lost.refused = [weak](const KeptPunch&, const std::string&) {
                if (const auto held = weak.lock()) {
                    ++held->refused;
                    count_changed(*held);
                }
            };
            // A punch set aside is not lost, so `refused` stays as it is; the outbox is merely
            // counted again, as the punch moved from waiting to unconfirmed.
            lost.set_aside = [weak](const KeptPunch&, const std::string&) {
                if (const auto held = weak.lock())
                    count_changed(*held);
            };
            lost.sorted_out = [weak] {
                if (const auto held = weak.lock())
                    count_changed(*held);
            };
            PunchSender::Options retry = state.options.retry;
            retry.clocks = state.options.clocks;
            state.sender =
                std::make_shared<PunchSender>(state.runtime, opened, std::move(send),
                                              std::move(answered), retry, std::move(lost));
        }
    }
    // Outside the block above: count_changed() locks `mutex` itself, and a std::mutex cannot be
    // locked twice by one thread.
    count_changed(state);
}

// Counts anew, stores the numbers for waiting() and counts(), and then calls the listener on the
// current thread. `mutex` must not be held by the caller. It is held here only to copy the
// pointer, as counting reads the folder. Before the outbox is opened, waiting and unconfirmed are
// reported as 0.
void OfflinePunches::count_changed(State& state) {
    std::shared_ptr<PunchOutbox> outbox;
    {
        std::lock_guard lock(state.mutex);
        outbox = state.outbox;
    }
    PunchCounts counts;
    counts.waiting = outbox ? outbox->count() : 0;
    counts.unconfirmed = outbox ? outbox->unconfirmed_count() : 0;
    counts.refused = state.refused;
    state.waiting = counts.waiting;
    state.unconfirmed = counts.unconfirmed;
    if (state.listeners.count_changed)
        state.listeners.count_changed(counts);
}

// Asked again at each call, so a changed server setting takes effect without a restart. Only the
// exact text "true" switches it on; a missing setting does not.
bool OfflinePunches::enabled() const {
    return state_->options.enabled || state_->session.get_device_settings("OFFLINE_PUNCHES") ==
                                          std::optional<std::string>("true");
}

std::optional<OfflinePunches::Kept> OfflinePunches::keep(KeptPunch punch) {
    if (!enabled())
        return std::nullopt;
    // Held to the end of the call, so that discard() comes either wholly before this punch or
    // after it, when it deletes the punch as well.
    std::lock_guard open_lock(state_->open_mutex);
    // Opens at the first punch if start() had no reason to, and returns at once when the outbox is
    // already open.
    open(state_);
    std::shared_ptr<PunchOutbox> outbox;
    std::shared_ptr<PunchSender> sender;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->closed)
            return std::nullopt;
        outbox = state_->outbox;
        sender = state_->sender;
    }
    // The outbox refuses when too many punches wait or the file cannot be written. The sender is
    // told only after the punch is really kept, as it looks for it in the outbox.
    if (!outbox || !outbox->keep(std::move(punch)))
        return std::nullopt;
    if (sender)
        sender->punch_kept();
    count_changed(*state_);
    // The caller needs the difference for its message: a punch in memory is lost at a restart.
    return outbox->on_disk() ? Kept::on_disk : Kept::in_memory;
}

std::optional<OfflinePunches::Kept> OfflinePunches::keep_unconfirmed(KeptPunch punch,
                                                                     const std::string& reason) {
    std::lock_guard open_lock(state_->open_mutex);
    // Opened whether punches are kept or not: this one is never dropped.
    open(state_);
    std::shared_ptr<PunchOutbox> outbox;
    {
        std::lock_guard lock(state_->mutex);
        // Stopped (a screen going) still keeps it; discarded (unregistering) not.
        if (state_->discarded)
            return std::nullopt;
        outbox = state_->outbox;
    }
    // Can be reached only after stop(), because open() otherwise always leaves an outbox behind.
    if (!outbox) {
        // Closed before it ever opened: an outbox of its own, without a sender.
        auto key = outbox_key(state_->session);
        // Without a key this outbox would hold the punch in memory only and lose it when the call
        // returns, so the caller is told that nothing was kept.
        if (!key)
            return std::nullopt;
        PunchOutbox::Options options;
        options.folder = state_->folder;
        options.key = key->key;
        options.answered_up_to = key->answered_up_to;
        outbox = std::make_shared<PunchOutbox>(std::move(options));
    }
    // No sender is woken here: a punch set aside waits for the operator and is not among those to
    // send.
    if (!outbox->keep_unconfirmed(std::move(punch), reason))
        return std::nullopt;
    count_changed(*state_);
    return outbox->on_disk() ? Kept::on_disk : Kept::in_memory;
}

// The number from the last count, read without a lock or any file access.
std::size_t OfflinePunches::waiting() const {
    return state_->waiting;
}

// Three separate reads, not one snapshot: a change on another thread may fall between them.
PunchCounts OfflinePunches::counts() const {
    return {state_->waiting, state_->unconfirmed, state_->refused};
}

// None is also the answer while the outbox has not been opened yet, even if its folder holds
// punches.
std::optional<std::chrono::system_clock::time_point> OfflinePunches::oldest_kept_at() const {
    std::shared_ptr<PunchOutbox> outbox;
    {
        std::lock_guard lock(state_->mutex);
        outbox = state_->outbox;
    }
    return outbox ? outbox->oldest_kept_at() : std::nullopt;
}

// Does nothing while no sender exists; a sender made later looks after the waiting punches itself.
void OfflinePunches::server_reachable() {
    std::lock_guard lock(state_->mutex);
    if (state_->sender)
        state_->sender->server_reachable();
}

// May be called more than once, and is: discard() calls it and the destructor calls it again. The
// outbox stays in place for a last keep_unconfirmed().
void OfflinePunches::stop() {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    if (state_->sender)
        state_->sender->stop();
}

void OfflinePunches::discard() {
    // After a keep under way, before any later one.
    std::lock_guard open_lock(state_->open_mutex);
    // Before the block below, since stop() locks `mutex` itself. Sending has to end first, so that
    // the sender does not start on punches about to be deleted.
    stop();
    std::shared_ptr<PunchOutbox> outbox;
    {
        std::lock_guard lock(state_->mutex);
        // A keep_unconfirmed() waiting for open_mutex finds this set once it gets its turn, and
        // keeps nothing.
        state_->discarded = true;
        outbox = state_->outbox;
    }
    // Clears the outbox's memory as well as its files; deleting files alone would leave punches
    // that were kept in memory.
    if (outbox)
        outbox->clear();
    // Also what an outbox not opened in this run holds.
    PunchOutbox::delete_all(state_->folder);
    count_changed(*state_);
}

// Needs neither key nor session: punch files are recognised by their names and deleted unopened.
void OfflinePunches::delete_files(const std::string& data_directory) {
    PunchOutbox::delete_all(std::filesystem::path(data_directory) / OUTBOX_FOLDER);
}

}  // namespace kestro
