#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/model/json_text.h"

namespace kestro {

struct DeviceCredentials {
    Json deviceUsername = nullptr;
    Json devicePassword = nullptr;
};

// Failure to reach or use a credential store.
class CredentialStoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Keeps the device credentials of a registration, keyed by its device code.
class CredentialStore {
  public:
    virtual ~CredentialStore() = default;
    // Each throws CredentialStoreError when the store cannot be used.
    virtual void store(const std::string& device_code, const DeviceCredentials& credentials) = 0;
    virtual std::optional<DeviceCredentials> lookup(const std::string& device_code) = 0;
    // Removes the credentials and the punch key.
    virtual void remove(const std::string& device_code) = 0;

    // The key (Base64) that seals the punches kept for `device_code`, beside
    // its credentials. A store that does not outlast the run throws
    // CredentialStoreError: punches sealed under a key lost at exit could
    // never be opened.
    virtual void store_punch_key(const std::string& device_code, const std::string& key) = 0;
    virtual std::optional<std::string> lookup_punch_key(const std::string& device_code) = 0;
    // Whether what is stored outlasts the run (and may leave the session file).
    virtual bool lasting() const { return false; }
};

// Credentials for the life of the process only.
class MemoryCredentialStore : public CredentialStore {
  public:
    void store(const std::string& device_code, const DeviceCredentials& credentials) override;
    std::optional<DeviceCredentials> lookup(const std::string& device_code) override;
    void remove(const std::string& device_code) override;
    void store_punch_key(const std::string& device_code, const std::string& key) override;
    std::optional<std::string> lookup_punch_key(const std::string& device_code) override;

  private:
    std::mutex mutex_;
    std::map<std::string, DeviceCredentials> entries_;
};

// The desktop's Secret Service (GNOME Keyring, KWallet, KeePassXC) through
// libsecret. Every call gives up after `timeout`: a missing or locked-up
// service must not hold the kiosk.
class SecretServiceCredentialStore : public CredentialStore {
  public:
    explicit SecretServiceCredentialStore(
        std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    void store(const std::string& device_code, const DeviceCredentials& credentials) override;
    std::optional<DeviceCredentials> lookup(const std::string& device_code) override;
    void remove(const std::string& device_code) override;
    void store_punch_key(const std::string& device_code, const std::string& key) override;
    std::optional<std::string> lookup_punch_key(const std::string& device_code) override;
    bool lasting() const override { return true; }

    // Whether a session bus is there to ask; without one libsecret would try
    // to autolaunch a bus, which can block for minutes.
    static bool session_bus_available();

  private:
    std::chrono::milliseconds timeout_;
};

// Uses `primary` while it answers. The first time it fails, a warning says the
// credentials are kept in memory for this run, and the memory store serves
// from then on.
class FallbackCredentialStore : public CredentialStore {
  public:
    explicit FallbackCredentialStore(std::unique_ptr<CredentialStore> primary);
    void store(const std::string& device_code, const DeviceCredentials& credentials) override;
    std::optional<DeviceCredentials> lookup(const std::string& device_code) override;
    void remove(const std::string& device_code) override;
    // Throw once fallen back: the memory store cannot keep a punch key.
    void store_punch_key(const std::string& device_code, const std::string& key) override;
    std::optional<std::string> lookup_punch_key(const std::string& device_code) override;
    bool using_fallback() const;
    bool lasting() const override;

  private:
    void fall_back(const std::string& reason);

    mutable std::mutex mutex_;
    std::unique_ptr<CredentialStore> primary_;
    MemoryCredentialStore memory_;
    bool fallen_back_ = false;
};

// The Secret Service when a session bus is there, with the memory fallback.
std::shared_ptr<CredentialStore> make_default_credential_store();

}  // namespace kestro
