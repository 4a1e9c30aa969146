#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/state/credential_store.h"

namespace kestro::test {

// Keeps the punches' key as a store that outlasts the run would, so that
// kept punches go to disk.
class LastingMemoryStore : public MemoryCredentialStore {
  public:
    void store_punch_key(const std::string& code, const std::string& key) override {
        std::lock_guard lock(mutex_);
        keys_[code] = key;
    }
    std::optional<std::string> lookup_punch_key(const std::string& code) override {
        std::lock_guard lock(mutex_);
        const auto it = keys_.find(code);
        return it == keys_.end() ? std::nullopt : std::optional(it->second);
    }
    bool lasting() const override { return true; }
    void remove(const std::string& code) override {
        MemoryCredentialStore::remove(code);
        std::lock_guard lock(mutex_);
        keys_.erase(code);
    }

  private:
    std::mutex mutex_;
    std::map<std::string, std::string> keys_;
};

}  // namespace kestro::test
