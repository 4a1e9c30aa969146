#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/model/json_text.h"
#include "core/model/model.h"
#include "core/model/view.h"
#include "core/state/credential_store.h"
#include "core/state/thumbnail_cache.h"

namespace kestro {

inline constexpr const char* SESSION_FILE = "session_json.dat";
// The largest session file, written or read: above a registration reply's
// limit, so any reply the kiosk accepts can be kept.
inline constexpr std::size_t MAX_SESSION_FILE_BYTES = std::size_t{16} * 1024 * 1024;

// Setting key to value (a text, or null when absent), in the order keys were
// first added.
using SettingsTable = std::vector<std::pair<std::string, Json>>;

// The settings table with its index: built whole by a writer, then shared
// read-only, so that readers never wait for a merge.
class Settings {
  public:
    const Json* find(const std::string& key) const;
    void put(const std::string& key, const Json& value);
    const SettingsTable& table() const { return table_; }

  private:
    SettingsTable table_;
    std::unordered_map<std::string, std::size_t> index_;  // key to its place in table_
};

// Everything the kiosk keeps between runs: the registration, the server's
// address and the settings table, plus a thumbnail cache for this run. Every
// operation holds the session's lock for its state only, never across the
// keyring or the disk; readers get copies.
class Session {
  public:
    struct Options {
        std::string data_directory;                    // APP_DATA_DIRECTORY
        std::shared_ptr<CredentialStore> credentials;  // the Secret Service by default
    };

    Session();
    explicit Session(Options options);

    // True when the new state is kept for the next start: the session file
    // written and the credentials stored (or removed) without an error.
    bool update_session(std::optional<DeviceView> device_view, bool standalone,
                        std::optional<std::string> url, bool registered);

    std::optional<std::string> get_device_settings(const std::string& settings_key) const;
    Json get_device_setting_value(const std::string& settings_key) const;
    bool get_peripheral_enabled(const std::string& peripheral_type) const;
    void update_peripheral_connectivity_status(const std::string& peripheral_type, bool connected);
    // Merges a device view from the server; true when something the screens
    // depend on changed. Throws ParseError for a view without a device, or
    // when the session holds no device.
    bool update_device(const DeviceView& device_view);

    void update_person_thumbnail(const Person& person, Bytes image);
    ThumbnailLookup get_person_thumbnail(const Person& person) const;

    bool registered() const;
    bool standalone() const;
    std::optional<std::string> server_url() const;
    std::string device_code() const;
    // The device view as it stands (null when unregistered); never changes
    // under its holder.
    std::shared_ptr<const DeviceView> device_view() const;
    SettingsTable device_settings() const;

    std::string session_file_path() const;
    const std::string& data_directory() const { return options_.data_directory; }
    CredentialStore& credential_store() const { return *options_.credentials; }

  private:
    // What the session file holds, as one consistent snapshot.
    struct Stored {
        std::shared_ptr<const DeviceView> view;
        std::shared_ptr<const Settings> settings;
        bool standalone = true;
        std::optional<std::string> server_url;
        std::string device_code;
        bool registered = false;
    };

    void load();
    Stored stored() const;  // takes mutex_
    static std::string file_text(const Stored& state);
    bool write_file(const std::string& text) const;
    std::shared_ptr<const Settings> settings() const;  // takes mutex_
    void move_legacy_password();

    Options options_;
    // One writer at a time (updates, merges), taken before mutex_: a writer
    // builds the next snapshot without mutex_, then swaps it in under it.
    std::mutex write_mutex_;
    mutable std::mutex mutex_;
    std::shared_ptr<const DeviceView> device_view_;
    bool standalone_ = true;
    std::optional<std::string> server_url_;
    std::string device_code_;
    bool registered_ = false;
    std::shared_ptr<const Settings> settings_ = std::make_shared<const Settings>();
    ThumbnailCache thumbnails_;
};

}  // namespace kestro
