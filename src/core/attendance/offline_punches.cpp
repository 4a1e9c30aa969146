/*
 * Keeps punches the server did not take and sends them once it answers again, across three
 * classes: the outbox stores, the sender's thread delivers, and OfflinePunches opens both and
 * reports what is left. The outbox opens once, on a background thread from start() or inside the
 * first keep(), with a key from the credential store. Replies come back on the sender's thread,
 * which updates the count and passes recorded punches to the listeners. Threads and callbacks
 * share one State; where both its mutexes are needed, open_mutex is taken before mutex. Stopping
 * is final for the object.
 */
#include "core/attendance/offline_punches.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include "core/api/api.h"
#include "core/attendance/face_capture.h"
#include "core/state/server_clock.h"
#include "core/state/session.h"
#include "core/threading/exit_threads.h"
#include "core/util/base64.h"
#include "core/util/time_util.h"

namespace kestro {

struct OfflinePunches::State {
    State(Session& s, DataService& d) : session(s), data_service(d) {}

    // Held by reference, like the data service: both must outlive every thread or callback that
    // still uses this state.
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
    // Set once and not replaced. Users copy the pointer under the mutex and work on the copy after
    // letting go, so slow outbox work does not hold up other callers.
    std::shared_ptr<PunchOutbox> outbox;  // once opened
    // Stays null when stop() came before the outbox had finished opening.
    std::shared_ptr<PunchSender> sender;
    bool closed = false;
    // The outbox's count as last reported, so that waiting() needs no lock.
    std::atomic<std::size_t> waiting{0};
    // Any call the server answers wakes the sender.
    std::shared_ptr<void> answer_listener;
};

namespace {

struct OutboxKey {
    PunchOutbox::Key key;
    bool made_now = false;  // the store held none, or none usable
};

// The outbox key from the credential store, a new one stored there when it
// holds none; nullopt when the store cannot keep it.
std::optional<OutboxKey> outbox_key(Session& session) {
    const std::string code = session.device_code();
    auto& store = session.credential_store();
    try {
        if (const auto text = store.lookup_punch_key(code)) {
            const auto bytes = base64_decode(*text);
            OutboxKey found;
            // The key array has a fixed size, so text that does not decode, or decodes to another
            // length, counts as no key and is overwritten in the store below.
            if (bytes && bytes->size() == found.key.size()) {
                std::copy(bytes->begin(), bytes->end(), found.key.begin());
                return found;
            }
            spdlog::warn("The stored punch key is unusable: a new one replaces it");
        }
        OutboxKey made{PunchOutbox::new_key(), true};
        // Stored before it is used: if the store throws, the key is dropped and no punch gets
        // sealed on disk under a key the next run could not find.
        store.store_punch_key(code, base64_encode(made.key.data(), made.key.size()));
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
    if (!reply.success()) {
        spdlog::warn("The server refused the kept punch of {}: {}", punch.time,
                     display_text(reply.statusCode));
        return;
    }
    const Eventlog* log =
        reply.returnValue && reply.returnValue->eventlog ? &*reply.returnValue->eventlog : nullptr;
    const std::string who =
        log != nullptr && log->person ? display_text(log->person->systemId) : "nobody";
    const std::string what = log != nullptr ? display_text(log->eventType) : "no event";
    spdlog::info("The kept punch of {} is recorded: {} {}", punch.time, who, what);
}

}  // namespace

// Picks the time text for sending: the kept one, unless the server's clock shows it wrong by more
// than the threshold. With captured_at 1000 and offset 250, the kept instant is 1000.25 s; if the
// true time comes out as 1300.25 s, the 300 s difference is what the threshold is compared with. A
// difference equal to it still keeps the text.
std::string time_to_send(const KeptPunch& punch, const ServerClock* clock) {
    // The boot time is only meaningful within the boot that took it, so a punch from before a
    // restart goes out with its kept time.
    if (clock == nullptr || punch.boot_time < 0 || punch.boot_id != clock->boot_id())
        return punch.time;
    const auto truth = clock->true_time_at(std::chrono::milliseconds(punch.boot_time));
    if (!truth)
        return punch.time;
    const auto kept =
        std::chrono::system_clock::time_point(std::chrono::seconds(punch.captured_at)) +
        std::chrono::milliseconds(punch.offset);
    // Only a difference past the rule's threshold changes the kept time.
    if (std::chrono::abs(*truth - kept) <= ServerClock::CORRECTION_THRESHOLD)
        return punch.time;
    std::string corrected = local_time_text(*truth);
    spdlog::info("The kept punch of {} is sent as {}, by the server's clock", punch.time,
                 corrected);
    return corrected;
}

OfflinePunches::OfflinePunches(Session& session, DataService& data_service,
                               OfflinePunchOptions options, Listeners listeners)
    : state_(std::make_shared<State>(session, data_service)) {
    state_->options = std::move(options);
    state_->listeners = std::move(listeners);
    state_->folder = std::filesystem::path(session.data_directory()) / OUTBOX_FOLDER;
}

// Signals the sender but does not wait for it: a send under way may still finish afterwards.
OfflinePunches::~OfflinePunches() {
    stop();
}

void OfflinePunches::start() {
    // Registered before the early return below, since keep() can still open the outbox later if
    // the setting is turned on during the run.
    state_->answer_listener = state_->data_service.on_answer([weak = std::weak_ptr<State>(state_)] {
        if (const auto state = weak.lock()) {
            std::lock_guard lock(state->mutex);
            if (state->sender)
                state->sender->server_reachable();
        }
    });
    if (!enabled() && !PunchOutbox::holds_punches(state_->folder))
        return;  // nothing to keep, nothing to send: the kiosk as it always was
    // The thread owns the state, so opening can finish even if this object is destroyed meanwhile.
    keep_until_exit("punch-outbox", [state = state_] {
        std::lock_guard lock(state->open_mutex);
        open(state);
    });
}

// The caller holds open_mutex. That keeps two threads from both finding no outbox here and opening
// one each, although the state's mutex is released in between.
void OfflinePunches::open(const std::shared_ptr<State>& shared) {
    State& state = *shared;
    {
        std::lock_guard lock(state.mutex);
        if (state.outbox || state.closed)
            return;
    }
    const auto key = outbox_key(state.session);
    if (key && key->made_now && PunchOutbox::holds_punches(state.folder)) {
        // Sealed under a key that is gone: none would open. Set aside, not
        // deleted, should the key come back.
        const auto aside = state.folder.parent_path() / UNOPENED_FOLDER;
        const std::size_t moved = PunchOutbox::move_all(state.folder, aside);
        spdlog::warn("The key of the kept punches is gone: {} kept punches moved unsent to {}",
                     moved, aside.string());
    }
    // Without a key the outbox gets no folder either, and keeps its punches in memory.
    PunchOutbox::Options options{
        .folder = key ? state.folder : std::filesystem::path(),
        .key = key ? std::optional(key->key) : std::nullopt,
        .max_count = state.options.max_count,
        .max_age = state.options.max_age,
        .now = state.options.now ? state.options.now : PunchOutbox::Options{}.now,
        .clock = state.data_service.server_clock()};
    auto opened = std::make_shared<PunchOutbox>(std::move(options));

    // The sender's calls hold the state weakly: it owns the sender.
    std::weak_ptr<State> weak = shared;
    Session& session = state.session;
    DataService& data_service = state.data_service;
    const std::string device_code = session.device_code();
    // Runs on the sender's thread. What it throws decides the punch's fate there: UnsendablePunch
    // deletes it, while a connection error that never left the kiosk keeps it for another try.
    auto send = [&data_service, device_code](const KeptPunch& punch) {
        if (punch.device_code != device_code)
            throw UnsendablePunch("taken for another registration");
        // Passed as a function so that the clock is consulted when the data service asks for the
        // time. It captures by reference and must not be kept beyond this call.
        return data_service.register_event_at(punch.jpeg, "FACE", std::function<std::string()>([&] {
                                                  return time_to_send(
                                                      punch, data_service.server_clock().get());
                                              }),
                                              punch.timezone);
    };
    const auto listeners = state.listeners;
    // Called after the sender has removed the punch, so the count already excludes it. A refusal
    // also updates the count, but only a recorded event with a person reaches the sent listener.
    auto answered = [&session, &data_service, listeners, weak](const KeptPunch& punch,
                                                               const PunchSender::Reply& reply) {
        log_answer(punch, reply);
        if (const auto held = weak.lock())
            count_changed(*held);
        const Person* person = reply.success() && reply.returnValue &&
                                       reply.returnValue->eventlog &&
                                       reply.returnValue->eventlog->person
                                   ? &*reply.returnValue->eventlog->person
                                   : nullptr;
        if (person == nullptr || !listeners.sent)
            return;
        std::optional<Bytes> thumbnail;
        // A missing photo must not cost the listener its report, and the sender calls this outside
        // its own try block, so an exception would leave its thread function.
        try {
            thumbnail = person_thumbnail(*person, data_service, session);
        } catch (const std::exception& e) {
            spdlog::info("No photo for the kept punch of {}: {}", punch.time, e.what());
        }
        listeners.sent(*reply.returnValue, std::move(thumbnail));
    };
    {
        std::lock_guard lock(state.mutex);
        state.outbox = opened;
        // Tested under the mutex that stop() takes: either stop() finds the sender and stops it,
        // or none is created here.
        if (!state.closed) {
            state.sender = std::make_shared<PunchSender>(opened, std::move(send),
                                                         std::move(answered), state.options.retry);
        }
    }
    // Outside the block above, because count_changed() locks the same non-recursive mutex.
    count_changed(state);
}

// The listener runs without the state's mutex, but open(), keep() and discard() get here holding
// open_mutex, so a listener must not call keep() or discard() itself.
void OfflinePunches::count_changed(State& state) {
    std::shared_ptr<PunchOutbox> outbox;
    {
        std::lock_guard lock(state.mutex);
        outbox = state.outbox;
    }
    const std::size_t count = outbox ? outbox->count() : 0;
    state.waiting = count;
    if (state.listeners.count_changed)
        state.listeners.count_changed(count);
}

// Reads the device setting anew on each call, so a change takes effect without a restart. Only the
// exact text "true" turns it on.
bool OfflinePunches::enabled() const {
    return state_->options.enabled || state_->session.get_device_settings("OFFLINE_PUNCHES") ==
                                          std::optional<std::string>("true");
}

// Returns nullopt when the punch was not kept: keeping is off, the object is stopped, or the
// outbox did not take it. May block while the outbox opens.
std::optional<OfflinePunches::Kept> OfflinePunches::keep(KeptPunch punch) {
    if (!enabled())
        return std::nullopt;
    std::lock_guard open_lock(state_->open_mutex);
    // Does nothing when the outbox is already open; otherwise this punch is the one that opens it.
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
    if (!outbox || !outbox->keep(std::move(punch)))
        return std::nullopt;
    // Schedules a try after the first retry delay unless one is already pending; it does not claim
    // the server is back, as server_reachable() would.
    if (sender)
        sender->punch_kept();
    count_changed(*state_);
    return outbox->on_disk() ? Kept::on_disk : Kept::in_memory;
}

std::size_t OfflinePunches::waiting() const {
    return state_->waiting;
}

std::optional<std::chrono::system_clock::time_point> OfflinePunches::oldest_kept_at() const {
    std::shared_ptr<PunchOutbox> outbox;
    {
        std::lock_guard lock(state_->mutex);
        outbox = state_->outbox;
    }
    return outbox ? outbox->oldest_kept_at() : std::nullopt;
}

void OfflinePunches::server_reachable() {
    std::lock_guard lock(state_->mutex);
    // Without a sender the news can be dropped: a new sender makes its first try at once anyway.
    if (state_->sender)
        state_->sender->server_reachable();
}

void OfflinePunches::stop() {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    if (state_->sender)
        state_->sender->stop();
}

void OfflinePunches::discard() {
    // After a keep under way, before any later one.
    std::lock_guard open_lock(state_->open_mutex);
    // Stopped before clearing: with closed set, a later keep() returns nullopt and a later open()
    // returns early, so nothing refills the outbox.
    stop();
    std::shared_ptr<PunchOutbox> outbox;
    {
        std::lock_guard lock(state_->mutex);
        outbox = state_->outbox;
    }
    if (outbox)
        outbox->clear();
    // Also what an outbox not opened in this run holds.
    PunchOutbox::delete_all(state_->folder);
    count_changed(*state_);
}

}  // namespace kestro
