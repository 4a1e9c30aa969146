#include "core/api/kept_connections.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <map>

#include "core/api/http_client.h"

namespace kestro::http {

namespace {

// One store per extra file, replaced when the file changes.
class TrustStores {
  public:
    // Null when the extra file cannot be read as PEM authorities.
    std::shared_ptr<X509_STORE> get(const std::string& extra_file) {
        Key key{extra_file, 0, {}};
        struct stat info {};
        if (!extra_file.empty() && ::stat(extra_file.c_str(), &info) == 0) {
            key.size = info.st_size;
            key.changed = info.st_mtim;
        }
        std::lock_guard lock(mutex_);
        const auto it = stores_.find(extra_file);
        if (it != stores_.end() && it->second.first == key)
            return it->second.second;
        auto store = make(extra_file);
        stores_[extra_file] = {key, store};
        return store;
    }

  private:
    struct Key {
        std::string file;
        off_t size = 0;
        timespec changed{};
        bool operator==(const Key& other) const {
            return file == other.file && size == other.size &&
                   changed.tv_sec == other.changed.tv_sec &&
                   changed.tv_nsec == other.changed.tv_nsec;
        }
    };

    static std::string system_bundle() {
        const Owned<CURL, curl_easy_cleanup> probe(curl_easy_init());
        char* path = nullptr;
        if (probe && curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &path) == CURLE_OK &&
            path != nullptr)
            return path;
        return {};
    }

    static std::shared_ptr<X509_STORE> make(const std::string& extra_file) {
        std::shared_ptr<X509_STORE> store(X509_STORE_new(), X509_STORE_free);
        if (!store)
            return nullptr;
        static const std::string system = system_bundle();
        if (!system.empty()) {
            X509_STORE_load_file(store.get(), system.c_str());
        } else {
            X509_STORE_set_default_paths(store.get());
        }
        ERR_clear_error();
        if (!extra_file.empty() && X509_STORE_load_file(store.get(), extra_file.c_str()) != 1) {
            ERR_clear_error();
            return nullptr;
        }
        // OpenSSL decodes a certificate's extensions (its key identifiers
        // among them) the first time a verification looks at it, and two
        // handshakes meeting a new authority at once both write them. Decoded
        // here, before the store is shared, they are only ever read.
        STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store.get());
        for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
            if (X509* cert = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i)))
                X509_check_purpose(cert, -1, 0);
        }
        // The flags curl sets on the store of each connection, set once here:
        // curl's own setting of them then changes nothing in a shared store.
        X509_STORE_set_flags(store.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
        return store;
    }

    std::mutex mutex_;
    std::map<std::string, std::pair<Key, std::shared_ptr<X509_STORE>>> stores_;
};

}  // namespace

std::shared_ptr<X509_STORE> trust_store(const std::string& extra_file) {
    static TrustStores stores;
    return stores.get(extra_file);
}

CURLcode use_trust_store(CURL*, void* ssl_ctx, void* user) {
    auto* store = static_cast<X509_STORE*>(user);
    if (store == nullptr)
        return CURLE_SSL_CACERT_BADFILE;
    // Shared, not copied: the context takes a reference.
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), store);
    return CURLE_OK;
}

HandlePool& handle_pool() {
    static HandlePool pool;
    return pool;
}

bool check_ca_bundle(const std::string& file) {
    if (file.empty())
        return true;
    const Owned<X509_STORE, X509_STORE_free> store(X509_STORE_new());
    if (store && X509_STORE_load_file(store.get(), file.c_str()) == 1)
        return true;
    spdlog::error(
        "KESTRO_CA_BUNDLE names {}, which cannot be read as PEM authorities: every server call "
        "will fail until it is fixed",
        file);
    return false;
}

}  // namespace kestro::http
