#include "core/state/session.h"

#include <spdlog/spdlog.h>

#include <filesystem>

#include "core/config/app_paths.h"
#include "core/state/device_info.h"
#include "core/util/file_util.h"
#include "core/util/uuid.h"

namespace fs = std::filesystem;

namespace kestro {

namespace {

constexpr const char* DEFAULT_SERVER_URL = "https://localhost:9999/";

// A text key is used without JSON quotes and other keys as their JSON text, so the number 7 and
// the text "7" address the same entry.
std::string setting_key_text(const Json& key) {
    return key.is_string() ? key.get<std::string>() : to_json_text(key);
}

}  // namespace

const Json* Settings::find(const std::string& key) const {
    const auto at = index_.find(key);
    return at == index_.end() ? nullptr : &table_[at->second].second;
}

void Settings::put(const std::string& key, const Json& value) {
    const auto [at, added] = index_.try_emplace(key, table_.size());
    if (added) {
        table_.emplace_back(key, value);
    } else {
        table_[at->second].second = value;
    }
}

namespace {

// get_ref throws on a value that is not a string, so the type is tested first.
bool is_empty_text(const Json& value) {
    return value.is_string() && value.get_ref<const std::string&>().empty();
}

}  // namespace

Session::Session()
    : Session(Options{app_paths().APP_DATA_DIRECTORY, make_default_credential_store()}) {}

Session::Session(Options options) : options_(std::move(options)) {
    // Replaces a null store, so that load(), update_session() and credential_store() can
    // dereference the pointer without a test.
    if (!options_.credentials)
        options_.credentials = std::make_shared<MemoryCredentialStore>();
    // These defaults must precede load(), which overwrites them only once it has accepted a file.
    // After an early return the session keeps this address and the fresh device code.
    server_url_ = DEFAULT_SERVER_URL;
    device_code_ = new_uuid4();
    load();
}

std::string Session::session_file_path() const {
    return (fs::path(options_.data_directory) / SESSION_FILE).string();
}

void Session::load() {
    // Runs in the constructor: nothing else holds the session yet.
    spdlog::info("Loading session file from {}", options_.data_directory);
    std::error_code ec;
    fs::create_directories(options_.data_directory, ec);
    if (ec) {
        spdlog::warn("Cannot create the data directory {}: {}", options_.data_directory,
                     ec.message());
    } else if (!fs::is_symlink(options_.data_directory, ec)) {
        // The kiosk's alone, whatever made it first (tightened at each start).
        fs::permissions(options_.data_directory, fs::perms::owner_all, fs::perm_options::replace,
                        ec);
    }

    remove_interrupted_writes(options_.data_directory, SESSION_FILE);
    // Only a regular file of sane size: a directory, a FIFO, a device or a
    // huge file in its place starts the kiosk unregistered instead of
    // aborting, hanging or eating memory.
    auto file = read_regular_file(session_file_path(),
                                  {.max_bytes = MAX_SESSION_FILE_BYTES, .follow_links = false});
    if (file.status == FileContents::Status::missing) {
        spdlog::info("No file found!");
        return;
    }
    if (file.status != FileContents::Status::read) {
        spdlog::warn(
            "Session file {} is not a readable regular file of at most {} bytes, starting "
            "unregistered",
            session_file_path(), MAX_SESSION_FILE_BYTES);
        return;
    }
    const std::string text = std::move(file.text);
    if (text.empty())
        return;

    Json content;
    try {
        content = parse_json(text);
    } catch (const ParseError& e) {
        spdlog::warn("Session file is not valid JSON, starting unregistered: {}", e.what());
        return;
    }
    if (!content.is_object()) {
        spdlog::warn("Session file holds no JSON object, starting unregistered");
        return;
    }
    if (member(content, "registered") != true)
        return;

    const Json& view_json = member(content, "device_view");
    std::optional<DeviceView> view;
    try {
        view = DeviceView::from_json(view_json);
    } catch (const ParseError& e) {
        spdlog::warn("Session file has no readable device view, starting unregistered: {}",
                     e.what());
        return;
    }

    const Json& standalone = member(content, "standalone");
    standalone_ = standalone.is_boolean() ? standalone.get<bool>() : true;
    const Json& url = member(content, "server_url");
    server_url_ =
        url.is_string() ? std::optional<std::string>(url.get<std::string>()) : std::nullopt;
    const Json& code = member(content, "device_code");
    if (code.is_string())
        device_code_ = code.get<std::string>();
    registered_ = true;
    auto table = std::make_shared<Settings>();
    const Json& settings = member(content, "device_settings");
    if (settings.is_object()) {
        for (const auto& [key, value] : settings.items())
            table->put(key, value);
    }
    settings_ = std::move(table);

    // Credentials live in the credential store; an older file may still carry them.
    if (!view_json.contains("deviceUsername") || !view_json.contains("devicePassword")) {
        std::optional<DeviceCredentials> stored;
        try {
            stored = options_.credentials->lookup(device_code_);
        } catch (const CredentialStoreError& e) {
            spdlog::warn("Cannot read the device credentials: {}", e.what());
        }
        if (!view_json.contains("deviceUsername")) {
            view->deviceUsername = stored ? stored->deviceUsername : Json(nullptr);
        }
        if (!view_json.contains("devicePassword")) {
            view->devicePassword = stored ? stored->devicePassword : Json(nullptr);
        }
        // Common on auto-login kiosks after a reboot: the keyring is locked,
        // and a locked collection answers a lookup with nothing.
        if (view->deviceUsername.is_null() && view->devicePassword.is_null()) {
            spdlog::error(
                "The device credentials cannot be read from the Secret Service (locked or not "
                "running): the kiosk cannot reach the server. Unlock the keyring, or press "
                "Re-Register to register this kiosk again");
        }
    }
    device_view_ = std::make_shared<const DeviceView>(std::move(*view));
    if (view_json.contains("devicePassword"))
        move_legacy_password();
}

void Session::move_legacy_password() {
    // An older file kept the device password in the clear. Into a store that
    // outlasts the run it goes, and the file is written again without it;
    // else the file stays (the only copy) but readable by the kiosk alone.
    if (options_.credentials->lasting()) {
        try {
            options_.credentials->store(
                device_code_,
                DeviceCredentials{device_view_->deviceUsername, device_view_->devicePassword});
            if (write_file(file_text(stored()))) {
                spdlog::warn(
                    "The session file held the device password: moved to the Secret "
                    "Service, the file written again without it");
                return;
            }
        } catch (const CredentialStoreError& e) {
            spdlog::warn("Cannot move the device password out of the session file: {}", e.what());
        }
    }
    std::error_code ec;
    fs::permissions(session_file_path(), fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace, ec);
    spdlog::warn(
        "The session file holds the device password (no Secret Service to keep it): "
        "left there, readable by the kiosk's user only");
}

bool Session::update_session(std::optional<DeviceView> device_view, bool standalone,
                             std::optional<std::string> url, bool registered) {
    // One writer at a time, so that the file and the keyring end as the later
    // update said; readers wait only for the snapshots to be swapped, never
    // for the settings table to be built, the keyring or the disk.
    std::lock_guard writing(write_mutex_);
    std::optional<DeviceCredentials> credentials;
    auto table = std::make_shared<Settings>();
    std::shared_ptr<const DeviceView> view;
    if (device_view) {
        for (const auto& setting : device_view->deviceSettings) {
            if (!setting)
                continue;
            table->put(setting_key_text(setting->settingKey), setting->settingValue);
        }
        credentials = DeviceCredentials{device_view->deviceUsername, device_view->devicePassword};
        view = std::make_shared<const DeviceView>(std::move(*device_view));
    }
    {
        std::lock_guard lock(mutex_);
        device_view_ = std::move(view);
        standalone_ = standalone;
        server_url_ = std::move(url);
        registered_ = registered;
        settings_ = std::move(table);
    }
    const Stored state = stored();
    const std::string code = state.device_code;
    const std::string text = file_text(state);

    bool credentials_kept = true;
    try {
        if (credentials) {
            options_.credentials->store(code, *credentials);
        } else {
            options_.credentials->remove(code);
        }
    } catch (const CredentialStoreError& e) {
        spdlog::warn("Cannot update the device credentials: {}", e.what());
        credentials_kept = false;
    }
    const bool written = write_file(text);
    return written && credentials_kept;
}

Session::Stored Session::stored() const {
    std::lock_guard lock(mutex_);
    return Stored{.view = device_view_,
                  .settings = settings_,
                  .standalone = standalone_,
                  .server_url = server_url_,
                  .device_code = device_code_,
                  .registered = registered_};
}

std::shared_ptr<const Settings> Session::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

std::string Session::file_text(const Stored& state) {
    Json content = Json::object();
    content["standalone"] = state.standalone;
    if (state.view) {
        // The credentials stay out of the file: they are in the credential store.
        Json view = Json::object();
        view["device"] = state.view->device ? state.view->device->to_json() : Json(nullptr);
        Json settings = Json::array();
        for (const auto& s : state.view->deviceSettings) {
            settings.push_back(s ? s->to_json() : Json(nullptr));
        }
        view["deviceSettings"] = std::move(settings);
        content["device_view"] = std::move(view);
    } else {
        content["device_view"] = nullptr;
    }
    content["server_url"] = state.server_url ? Json(*state.server_url) : Json(nullptr);
    content["device_code"] = state.device_code;
    content["registered"] = state.registered;
    Json settings = Json::object();
    for (const auto& [key, value] : state.settings->table())
        settings[key] = value;
    content["device_settings"] = std::move(settings);
    return to_json_text(content);
}

// Reads nothing that changes after construction, so update_session() can call it without mutex_.
// The size limit is inclusive: 16777216 bytes pass, one more is refused.
bool Session::write_file(const std::string& text) const {
    const fs::path path = session_file_path();
    // What the next start could not read is not written: the registration
    // fails now, with a reason, instead of being lost at the next start.
    if (text.size() > MAX_SESSION_FILE_BYTES) {
        spdlog::error("The session is {} bytes, over the {} a session file may hold: not stored",
                      text.size(), MAX_SESSION_FILE_BYTES);
        return false;
    }
    std::error_code ec;
    // load() creates the directory, this method does not: if it has gone since, the write fails.
    if (!fs::is_directory(path.parent_path(), ec)) {
        spdlog::error("No file found to write session {}", std::strerror(ENOENT));
        return false;
    }
    if (const int error = write_file_atomically(path, text); error != 0) {
        if (error == ENOENT) {
            spdlog::error("No file found to write session {}", std::strerror(error));
        } else {
            spdlog::error("Cannot write the session file {}: {}", path.string(),
                          std::strerror(error));
        }
        return false;
    }
    return true;
}

// A missing key and a stored null both give nullopt, while an empty text comes back as an empty
// string. Texts are returned without quotes and other values as JSON text, so true becomes "true".
std::optional<std::string> Session::get_device_settings(const std::string& settings_key) const {
    const Json value = get_device_setting_value(settings_key);
    if (value.is_null())
        return std::nullopt;
    return value.is_string() ? value.get<std::string>() : to_json_text(value);
}

Json Session::get_device_setting_value(const std::string& settings_key) const {
    const auto table = settings();
    const Json* value = table->find(settings_key);
    return value ? *value : Json(nullptr);
}

bool Session::get_peripheral_enabled(const std::string& peripheral_type) const {
    const auto view = device_view();
    if (!view || !view->device)
        return false;
    for (const auto& p : view->device->peripherals) {
        if (p && p->peripheralType == peripheral_type)
            return p->blocked != true;
    }
    return false;
}

void Session::update_peripheral_connectivity_status(const std::string& peripheral_type,
                                                    bool connected) {
    std::lock_guard writing(write_mutex_);
    const auto current = device_view();
    if (!current || !current->device)
        return;
    auto next = std::make_shared<DeviceView>(*current);
    for (auto& p : next->device->peripherals) {
        if (p && p->peripheralType == peripheral_type) {
            p->connected = connected;
            std::lock_guard lock(mutex_);
            device_view_ = std::move(next);
            return;
        }
    }
}

bool Session::update_device(const DeviceView& incoming) {
    // The merge runs on snapshots, without the readers' lock; one pass over
    // each list, a hashed lookup per setting.
    std::lock_guard writing(write_mutex_);
    if (!incoming.device)
        throw ParseError("device view has no device");
    const auto current = device_view();
    if (!current || !current->device)
        throw ParseError("session holds no device");
    // The device is copied, not the view: the view also holds the settings
    // list of the registration, tens of thousands of entries on some servers.
    Device device = *current->device;
    const Device& other = *incoming.device;
    bool updated = false;

    const bool code_changed = device.deviceCode != other.deviceCode;
    device.deviceCode = other.deviceCode;
    if (device.blocked != other.blocked) {
        device.blocked = other.blocked;
        updated = true;
    }
    std::unordered_map<std::string, const Peripheral*> theirs_by_code;
    for (const auto& theirs : other.peripherals) {
        if (theirs)
            theirs_by_code.try_emplace(to_json_text(theirs->peripheralCode), &*theirs);
    }
    for (auto& mine : device.peripherals) {
        if (!mine)
            continue;
        const auto at = theirs_by_code.find(to_json_text(mine->peripheralCode));
        if (at != theirs_by_code.end() && at->second->blocked != mine->blocked) {
            mine->blocked = at->second->blocked;
            updated = true;
        }
    }

    const bool updated_device = updated;

    const auto table = settings();
    std::shared_ptr<Settings> merged;  // copied at the first change only
    for (const auto& setting : incoming.deviceSettings) {
        if (!setting)
            continue;
        const std::string key = setting_key_text(setting->settingKey);
        const Json& incoming_value = setting->settingValue;
        const Json* stored = (merged ? merged->find(key) : table->find(key));
        // An empty text stored stays unchanged by an empty or null one.
        const bool changed = stored == nullptr || stored->is_null() ||
                             (*stored != incoming_value &&
                              !(is_empty_text(*stored) &&
                                (is_empty_text(incoming_value) || incoming_value.is_null())));
        if (changed) {
            if (!merged)
                merged = std::make_shared<Settings>(*table);
            merged->put(key, incoming_value);
            updated = true;
        }
    }

    // A view only when its device changed: a heartbeat that changes nothing
    // copies nothing.
    std::shared_ptr<DeviceView> next;
    if (updated_device || code_changed) {
        next = std::make_shared<DeviceView>(*current);
        next->device = std::move(device);
    }
    std::lock_guard lock(mutex_);
    if (next)
        device_view_ = std::move(next);
    if (merged)
        settings_ = std::move(merged);
    return updated;
}

// mutex_ is not taken here: the cache has its own, so thumbnail work does not hold up readers of
// the session state.
void Session::update_person_thumbnail(const Person& person, Bytes image) {
    thumbnails_.update(person, std::move(image));
}

ThumbnailLookup Session::get_person_thumbnail(const Person& person) const {
    return thumbnails_.get(person);
}

bool Session::registered() const {
    std::lock_guard lock(mutex_);
    return registered_;
}

bool Session::standalone() const {
    std::lock_guard lock(mutex_);
    return standalone_;
}

std::optional<std::string> Session::server_url() const {
    std::lock_guard lock(mutex_);
    return server_url_;
}

std::string Session::device_code() const {
    std::lock_guard lock(mutex_);
    return device_code_;
}

std::shared_ptr<const DeviceView> Session::device_view() const {
    std::lock_guard lock(mutex_);
    return device_view_;
}

SettingsTable Session::device_settings() const {
    return settings()->table();
}

}  // namespace kestro
