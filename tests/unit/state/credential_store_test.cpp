/*
 * Puts FallbackCredentialStore over an inner store that throws on each call and checks how it
 * treats the two kinds of secret. Device credentials move to memory with a logged warning and stay
 * readable through the wrapper, while punch key calls let CredentialStoreError reach the caller.
 */
#include "core/state/credential_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "log_capture.h"

namespace kestro {
namespace {

using test::LogCapture;

TEST(SecretService, UnreachableServiceFallsBackToMemoryWithAWarning) {
    class Broken : public CredentialStore {
      public:
        void store(const std::string&, const DeviceCredentials&) override {
            throw CredentialStoreError("no service");
        }
        std::optional<DeviceCredentials> lookup(const std::string&) override {
            throw CredentialStoreError("no service");
        }
        void remove(const std::string&) override { throw CredentialStoreError("no service"); }
        void store_punch_key(const std::string&, const std::string&) override {
            throw CredentialStoreError("no service");
        }
        std::optional<std::string> lookup_punch_key(const std::string&) override {
            throw CredentialStoreError("no service");
        }
    };
    // Set up before the store is used, so that the warning logged during the first failing call is
    // captured.
    LogCapture log;
    FallbackCredentialStore store(std::make_unique<Broken>());
    store.store("c", {"u", "p"});
    EXPECT_TRUE(store.using_fallback());
    EXPECT_TRUE(log.any_contains("kept in memory for this run only"));
    // Broken's own lookup throws, so "p" can only come from the copy in memory.
    EXPECT_EQ(store.lookup("c")->devicePassword, "p");
    // A punch key is never kept where it would not outlast the run.
    EXPECT_THROW(store.store_punch_key("c", "a2V5"), CredentialStoreError);
    EXPECT_THROW(store.lookup_punch_key("c"), CredentialStoreError);
}

}  // namespace
}  // namespace kestro
