/*
 * Keeps a device's credentials and its punch key under the device code, in the desktop's Secret
 * Service through libsecret or, for credentials only, in process memory. Each libsecret request
 * runs asynchronously on a private main context and is waited for with a time limit, so callers
 * see a blocking call that returns or throws CredentialStoreError. The fallback store wraps such a
 * store: the first of these errors switches it to memory for the rest of its life. Credential
 * calls then carry on from memory, while punch key calls pass the error on. The memory and
 * fallback stores each guard their state with a mutex.
 */
#include "core/state/credential_store.h"

#include <libsecret/secret.h>
#include <spdlog/spdlog.h>
#include <chrono>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "core/util/unique_handle.h"

namespace kestro {

void MemoryCredentialStore::store(const std::string& device_code,
                                  const DeviceCredentials& credentials) {
    std::lock_guard lock(mutex_);
    // Replaces what was stored for the same device code.
    entries_[device_code] = credentials;
}

std::optional<DeviceCredentials> MemoryCredentialStore::lookup(const std::string& device_code) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(device_code);
    if (it == entries_.end())
        return std::nullopt;
    // Returns a copy made under the lock, so a later store or remove does not affect what the
    // caller holds.
    return it->second;
}

void MemoryCredentialStore::remove(const std::string& device_code) {
    std::lock_guard lock(mutex_);
    entries_.erase(device_code);
}

// Throws rather than accept the key, so a caller cannot take it for kept when it would be gone
// after a restart.
void MemoryCredentialStore::store_punch_key(const std::string&, const std::string&) {
    throw CredentialStoreError("credentials are kept in memory only");
}

// An empty result would mean that no key was ever stored; throwing says that this store cannot
// tell.
std::optional<std::string> MemoryCredentialStore::lookup_punch_key(const std::string&) {
    throw CredentialStoreError("credentials are kept in memory only");
}

namespace {

// One schema per kind of secret, both keyed by the device code.
SecretSchema device_schema(const char* name) {
    // The entry with the null name ends the attribute list. With SECRET_SCHEMA_NONE libsecret also
    // matches the schema name, which keeps the two kinds of secret apart although both use the
    // same device_code. Renaming a schema would make entries already stored under the old name
    // unfindable.
    return {name,
            SECRET_SCHEMA_NONE,
            {{"device_code", SECRET_SCHEMA_ATTRIBUTE_STRING},
             {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
            0,
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            nullptr};
}

const SecretSchema* credentials_schema() {
    // Static, so the pointer stays valid for the whole run, even for a call that outlives the
    // function that started it.
    static const SecretSchema schema = device_schema("com.kestro.Attend.DeviceCredentials");
    return &schema;
}

const SecretSchema* punch_key_schema() {
    static const SecretSchema schema = device_schema("com.kestro.Attend.PunchKey");
    return &schema;
}

// One asynchronous libsecret call on a private main context, bounded in time.
// The state is shared with the completion callback: a call given up on may
// complete later (or never), and must not write into a caller that is gone.
struct SecretCall {
    // Set last, once the result fields are filled; given_up is set by the second timer instead.
    bool done = false;
    bool given_up = false;
    // Result of a store or clear. A clear may leave it false without an error when there was
    // nothing to remove.
    gboolean ok = FALSE;
    gchar* secret = nullptr;
    GError* error = nullptr;

    SecretCall() = default;
    // The destructor frees both pointers, so a copy would free them twice.
    SecretCall(const SecretCall&) = delete;
    SecretCall& operator=(const SecretCall&) = delete;
    // Runs when the last reference goes, which for a call given up on may be in its late callback.
    // secret_password_free wipes the text before releasing it.
    ~SecretCall() {
        if (secret != nullptr)
            secret_password_free(secret);
        if (error != nullptr)
            g_error_free(error);
    }
};
using SharedCall = std::shared_ptr<SecretCall>;

// A call still waiting this long after it was cancelled is given up: libsecret
// does not end a call that waits on an unlock prompt when it is cancelled
// (the prompt's dismissal may never be answered), and start-up must not wait
// on it.
constexpr std::chrono::milliseconds GIVE_UP_AFTER_CANCEL{1000};

gboolean cancel_call(gpointer cancellable) {
    // Cancelling does not end the wait by itself. Normally libsecret then completes the call with
    // a cancelled error, and that completion sets done.
    g_cancellable_cancel(static_cast<GCancellable*>(cancellable));
    return G_SOURCE_REMOVE;
}

gboolean give_up_call(gpointer call) {
    // A raw pointer is enough here: run_secret_call holds a reference and destroys this timer
    // before it returns.
    static_cast<SecretCall*>(call)->given_up = true;
    return G_SOURCE_REMOVE;
}

// The completion callback's user data: its own reference to the call.
gpointer callback_data(const SharedCall& call) {
    // Ownership passes to the completion callback, where finish_call deletes this copy. Until then
    // it keeps the SecretCall alive, even after the waiting function has returned.
    return new SharedCall(call);
}

template <typename Finish>
void finish_call(gpointer data, Finish finish) {
    // Takes the reference back from the C callback and drops it on leaving. The result is written
    // before done is set, because the waiting loop stops on done and its caller then reads the
    // result.
    const std::unique_ptr<SharedCall> call(static_cast<SharedCall*>(data));
    finish(**call);
    (*call)->done = true;
}

// Runs `start(cancellable, user_data)` and serves the private context until
// the call completes or is given up; a given-up call's context is never served
// again, so its callback can only run (and free its data) if libsecret ends it
// on a thread of its own.
template <typename Start>
SharedCall run_secret_call(std::chrono::milliseconds timeout, Start start) {
    auto call = std::make_shared<SecretCall>();
    const Owned<GMainContext, g_main_context_unref> context(g_main_context_new());
    // The completion is delivered to the context that is thread-default when the call starts, so
    // this has to come before start(). Serving only this private context also keeps the
    // application's other event sources from running during the wait.
    g_main_context_push_thread_default(context.get());
    const Owned<GCancellable, g_object_unref> cancellable(g_cancellable_new());
    const auto ms = [](std::chrono::milliseconds t) {
        // A negative duration becomes 0; cast directly to guint it would turn into a very long
        // delay.
        return static_cast<guint>(std::max<std::chrono::milliseconds::rep>(t.count(), 0));
    };
    // Two timers run from the same moment. With a timeout of 5000 ms, the first cancels the call
    // at 5000 ms and the second ends the wait at 6000 ms if the cancelled call still has not
    // completed.
    const Owned<GSource, g_source_unref> timer(g_timeout_source_new(ms(timeout)));
    g_source_set_callback(timer.get(), cancel_call, cancellable.get(), nullptr);
    g_source_attach(timer.get(), context.get());
    const Owned<GSource, g_source_unref> give_up(
        g_timeout_source_new(ms(timeout + GIVE_UP_AFTER_CANCEL)));
    g_source_set_callback(give_up.get(), give_up_call, call.get(), nullptr);
    g_source_attach(give_up.get(), context.get());

    start(cancellable.get(), callback_data(call));
    // TRUE makes each iteration sleep until a source is ready; the timers make sure that the loop
    // wakes even if libsecret never answers.
    while (!call->done && !call->given_up)
        g_main_context_iteration(context.get(), TRUE);

    // Both timers hold raw pointers to objects that this function may release on return.
    // Destroying one that has already fired does no harm.
    g_source_destroy(timer.get());
    g_source_destroy(give_up.get());
    // Must undo the push above on the same thread, or later asynchronous calls here would still be
    // tied to this context.
    g_main_context_pop_thread_default(context.get());
    return call;
}

bool timed_out(const SecretCall& call) {
    // Not done means the second timer ended the wait. A cancelled error means the first one did,
    // since nothing else here cancels the call.
    return !call.done ||
           (call.error != nullptr && g_error_matches(call.error, G_IO_ERROR, G_IO_ERROR_CANCELLED));
}

std::string error_text(const SecretCall& call, const char* what,
                       std::chrono::milliseconds timeout) {
    if (timed_out(call)) {
        return std::string(what) + ": no answer within " + std::to_string(timeout.count()) +
               " ms (locked, waiting for an unlock prompt nobody answered?)";
    }
    if (call.error != nullptr)
        return std::string(what) + ": " + call.error->message;
    // Reached when an operation reported failure but gave no error, as a store can through its ok
    // flag.
    return what;
}

}  // namespace

SecretServiceCredentialStore::SecretServiceCredentialStore(std::chrono::milliseconds timeout)
    : timeout_(timeout) {}

bool SecretServiceCredentialStore::session_bus_available() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // A non-empty address is taken as enough; no connection is tried, so a service that does not
    // answer shows up only at the first real call.
    if (address != nullptr && *address != '\0')
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    // Without the variable, the socket named bus in the runtime directory counts. The error_code
    // overload makes a failed check return false instead of throwing.
    return runtime != nullptr &&
           std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

namespace {

void store_secret(const SecretSchema* schema, const char* label, const std::string& device_code,
                  const std::string& text, std::chrono::milliseconds timeout, const char* what) {
    const auto call = run_secret_call(timeout, [&](GCancellable* cancellable, gpointer data) {
        // The variable argument list holds attribute name and value pairs and must end with
        // nullptr.
        secret_password_store(
            schema, SECRET_COLLECTION_DEFAULT, label, text.c_str(), cancellable,
            [](GObject*, GAsyncResult* result, gpointer user) {
                // The callback is a plain C function pointer and cannot capture anything, so the
                // call's state reaches it only through the user pointer.
                finish_call(user, [result](SecretCall& c) {
                    c.ok = secret_password_store_finish(result, &c.error);
                });
            },
            data, "device_code", device_code.c_str(), nullptr);
    });
    // Stricter than lookup and clear: here ok must be true as well, so a store that failed without
    // an error is still reported.
    if (!call->done || !call->ok)
        throw CredentialStoreError(error_text(*call, what, timeout));
}

std::optional<std::string> lookup_secret(const SecretSchema* schema, const std::string& device_code,
                                         std::chrono::milliseconds timeout, const char* what) {
    const auto call = run_secret_call(timeout, [&](GCancellable* cancellable, gpointer data) {
        secret_password_lookup(
            schema, cancellable,
            [](GObject*, GAsyncResult* result, gpointer user) {
                finish_call(user, [result](SecretCall& c) {
                    c.secret = secret_password_lookup_finish(result, &c.error);
                });
            },
            data, "device_code", device_code.c_str(), nullptr);
    });
    // Errors are checked before the null test, because a failed lookup also leaves secret null and
    // would otherwise read as "no entry".
    if (!call->done || call->error != nullptr)
        throw CredentialStoreError(error_text(*call, what, timeout));
    if (call->secret == nullptr)
        return std::nullopt;
    // Copied out, because libsecret's buffer is freed with the call.
    return std::string(call->secret);
}

void clear_secret(const SecretSchema* schema, const std::string& device_code,
                  std::chrono::milliseconds timeout, const char* what) {
    const auto call = run_secret_call(timeout, [&](GCancellable* cancellable, gpointer data) {
        secret_password_clear(
            schema, cancellable,
            [](GObject*, GAsyncResult* result, gpointer user) {
                finish_call(user, [result](SecretCall& c) {
                    c.ok = secret_password_clear_finish(result, &c.error);
                });
            },
            data, "device_code", device_code.c_str(), nullptr);
    });
    // Clearing an entry that is not there reports false without an error.
    if (!call->done || call->error != nullptr)
        throw CredentialStoreError(error_text(*call, what, timeout));
}

}  // namespace

void SecretServiceCredentialStore::store(const std::string& device_code,
                                         const DeviceCredentials& credentials) {
    // Both values go into one entry as JSON text, so a username and its password are replaced
    // together.
    Json secret = Json::object();
    secret["deviceUsername"] = credentials.deviceUsername;
    secret["devicePassword"] = credentials.devicePassword;
    store_secret(credentials_schema(), "Kestro Attend device credentials", device_code,
                 to_json_text(secret), timeout_, "cannot store credentials");
}

std::optional<DeviceCredentials> SecretServiceCredentialStore::lookup(
    const std::string& device_code) {
    const auto text =
        lookup_secret(credentials_schema(), device_code, timeout_, "cannot read credentials");
    if (!text)
        return std::nullopt;
    try {
        const Json secret = parse_json(*text);
        return DeviceCredentials{member(secret, "deviceUsername"),
                                 member(secret, "devicePassword")};
    } catch (const ParseError&) {
        // Changes the error type so that callers handle one kind of failure.
        // FallbackCredentialStore catches it too, so an unreadable entry also moves that store to
        // memory.
        throw CredentialStoreError("stored credentials are unreadable");
    }
}

void SecretServiceCredentialStore::remove(const std::string& device_code) {
    // Each removal has its own time limit, and the second runs only if the first did not throw.
    clear_secret(credentials_schema(), device_code, timeout_, "cannot remove credentials");
    clear_secret(punch_key_schema(), device_code, timeout_, "cannot remove the punch key");
}

void SecretServiceCredentialStore::store_punch_key(const std::string& device_code,
                                                   const std::string& key) {
    // The key is stored as plain text, without the JSON wrapping that credentials get, and
    // lookup_punch_key returns it in the same form.
    store_secret(punch_key_schema(), "Kestro Attend key of punches not yet sent", device_code, key,
                 timeout_, "cannot store the punch key");
}

std::optional<std::string> SecretServiceCredentialStore::lookup_punch_key(
    const std::string& device_code) {
    return lookup_secret(punch_key_schema(), device_code, timeout_, "cannot read the punch key");
}

FallbackCredentialStore::FallbackCredentialStore(std::unique_ptr<CredentialStore> primary)
    : primary_(std::move(primary)) {
    // A null primary is allowed and sets fallen_back_ at once. The other methods test that flag
    // before they touch primary_, so the null pointer is never followed. No lock is needed, as no
    // other thread can have the object yet.
    if (!primary_)
        fall_back("no D-Bus session bus");
}

// Callers other than the constructor must hold mutex_. The switch is one-way, and the early return
// keeps the warning to one line, with the first reason.
void FallbackCredentialStore::fall_back(const std::string& reason) {
    if (fallen_back_)
        return;
    fallen_back_ = true;
    spdlog::warn(
        "Secret Service not usable ({}): device credentials are kept in memory for this run only",
        reason);
}

void FallbackCredentialStore::store(const std::string& device_code,
                                    const DeviceCredentials& credentials) {
    // Held during the call to the primary as well, so calls run one at a time. While the Secret
    // Service is slow to answer, other threads wait here, even those that only ask for
    // using_fallback or lasting.
    std::lock_guard lock(mutex_);
    // Memory is written first and in every case, so if the primary fails, now or later, these
    // credentials can still be looked up in this run.
    memory_.store(device_code, credentials);
    if (fallen_back_)
        return;
    try {
        primary_->store(device_code, credentials);
    } catch (const CredentialStoreError& e) {
        fall_back(e.what());
    }
}

std::optional<DeviceCredentials> FallbackCredentialStore::lookup(const std::string& device_code) {
    std::lock_guard lock(mutex_);
    if (!fallen_back_) {
        try {
            // An empty answer from a working primary is final; memory is consulted only after an
            // error.
            return primary_->lookup(device_code);
        } catch (const CredentialStoreError& e) {
            fall_back(e.what());
        }
    }
    // Knows only what was stored through this object. Credentials that an earlier run left in the
    // Secret Service are not found here and give nullopt.
    return memory_.lookup(device_code);
}

void FallbackCredentialStore::remove(const std::string& device_code) {
    std::lock_guard lock(mutex_);
    // Clears the memory copy too, or a later switch to memory would bring the removed credentials
    // back.
    memory_.remove(device_code);
    if (fallen_back_)
        return;
    try {
        primary_->remove(device_code);
    } catch (const CredentialStoreError& e) {
        fall_back(e.what());
    }
}

void FallbackCredentialStore::store_punch_key(const std::string& device_code,
                                              const std::string& key) {
    std::lock_guard lock(mutex_);
    // Punch keys have no memory copy, so after the switch the call is refused without trying the
    // primary again.
    if (fallen_back_)
        throw CredentialStoreError("the Secret Service is not usable");
    try {
        primary_->store_punch_key(device_code, key);
    } catch (const CredentialStoreError& e) {
        // A failed punch key call switches credentials to memory as well. The error is then
        // rethrown, because the caller must know that the key was not stored.
        fall_back(e.what());
        throw;
    }
}

std::optional<std::string> FallbackCredentialStore::lookup_punch_key(
    const std::string& device_code) {
    std::lock_guard lock(mutex_);
    if (fallen_back_)
        throw CredentialStoreError("the Secret Service is not usable");
    try {
        // An empty result means that the service answered and has no key; an exception means that
        // it is unknown whether one exists.
        return primary_->lookup_punch_key(device_code);
    } catch (const CredentialStoreError& e) {
        fall_back(e.what());
        throw;
    }
}

bool FallbackCredentialStore::using_fallback() const {
    std::lock_guard lock(mutex_);
    return fallen_back_;
}

bool FallbackCredentialStore::lasting() const {
    std::lock_guard lock(mutex_);
    // The flag is tested first because primary_ may be null once it is set.
    return !fallen_back_ && primary_->lasting();
}

std::shared_ptr<CredentialStore> make_default_credential_store() {
    // The bus is checked once, here. A store created without one stays in memory even if a bus
    // appears later, while one created with a bus can still switch at its first failing call.
    if (!SecretServiceCredentialStore::session_bus_available()) {
        return std::make_shared<FallbackCredentialStore>(nullptr);
    }
    return std::make_shared<FallbackCredentialStore>(
        std::make_unique<SecretServiceCredentialStore>());
}

}  // namespace kestro
