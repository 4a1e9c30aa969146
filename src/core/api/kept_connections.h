#pragma once

// What the HTTP client keeps between calls: the trusted authorities and the
// easy handles with their connections. Internal to the client.

#include <curl/curl.h>
#include <openssl/x509.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/util/unique_handle.h"

namespace kestro::http {

// The trusted authorities, read once and shared by every connection: the
// system's bundle (curl's own default) plus an installation's extra file. A
// handshake costs no certificate parsing; a store is made anew only when the
// extra file changes (its size or time), and every new handshake, a changed
// server certificate included, is verified against it. Null when the extra
// file cannot be read as PEM authorities.
std::shared_ptr<X509_STORE> trust_store(const std::string& extra_file);

// CURLOPT_SSL_CTX_FUNCTION giving a connection the store in `user`.
CURLcode use_trust_store(CURL* handle, void* ssl_ctx, void* user);

// Easy handles kept between calls, so that each keeps its live connection to
// the server and its TLS session cache: a call on a kept handle costs no new
// handshake. One handle serves one call at a time. Handles are kept for one
// set of authorities: when they change, the kept handles go, with their
// connections and TLS sessions, so that the next call's handshake is verified
// against the new ones (a resumed session would skip that).
class HandlePool {
    struct Release {
        HandlePool* pool;
        void operator()(CURL* handle) const { pool->release(handle); }
    };

  public:
    using Handle = std::unique_ptr<CURL, Release>;

    // A handle for a call verified against `authorities`.
    Handle acquire(const void* authorities) {
        Owned<CURL, curl_easy_cleanup> handle;
        std::uintptr_t generation = 0;
        {
            std::lock_guard lock(mutex_);
            if (authorities != authorities_) {
                free_.clear();
                authorities_ = authorities;
                ++generation_;
            }
            generation = generation_;
            if (!free_.empty()) {
                handle = std::move(free_.back());
                free_.pop_back();
            }
        }
        if (!handle)
            handle.reset(curl_easy_init());
        if (handle) {
            std::lock_guard lock(mutex_);
            generations_[handle.get()] = generation;
        }
        return Handle(handle.release(), Release{this});
    }

  private:
    // More than the kiosk's calls at any one time (heartbeat, capture,
    // thumbnail, registration).
    static constexpr std::size_t MAX_KEPT = 4;

    void release(CURL* handle) {
        Owned<CURL, curl_easy_cleanup> owned(handle);
        if (!owned)
            return;
        // Options go, the connection and the TLS sessions stay.
        curl_easy_reset(owned.get());
        std::lock_guard lock(mutex_);
        const auto it = generations_.find(handle);
        const bool current = it != generations_.end() && it->second == generation_;
        if (it != generations_.end())
            generations_.erase(it);
        if (current && free_.size() < MAX_KEPT)
            free_.push_back(std::move(owned));
    }

    std::mutex mutex_;
    std::vector<Owned<CURL, curl_easy_cleanup>> free_;
    const void* authorities_ = nullptr;
    std::uintptr_t generation_ = 0;
    std::map<const CURL*, std::uintptr_t> generations_;  // handles in use
};

HandlePool& handle_pool();

}  // namespace kestro::http
