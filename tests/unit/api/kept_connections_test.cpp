#include "core/api/kept_connections.h"

#include "core/api/api.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "api_fixture.h"
#include "log_capture.h"
#include "server_fixture.h"
#include "temp_dir.h"
#include "testing/https_server.h"

namespace kestro {
namespace {

using test::HttpsServer;
using test::Reply;
using test::TempDir;
using namespace std::chrono_literals;

using ApiTest = test::ApiFixture;

// Handles and the trusted authorities are kept between calls; what a server
// presents is still verified at every new handshake, and a changed extra
// authorities file is read again.
TEST_F(ApiTest, KeptHandlesStillVerifyEveryNewServerCertificate) {
    TempDir first_dir;
    const auto first = test::make_test_pki(first_dir.str(), "First CA");
    TempDir second_dir;
    const auto second = test::make_test_pki(second_dir.str(), "Second CA");
    TempDir trust_dir;
    const std::string trusted = (trust_dir.path() / "trusted.pem").string();
    std::filesystem::copy_file(first.ca_file, trusted);
    http::Request request;
    request.url = "/thumb";
    request.options.extra_ca_file = trusted;
    request.options.connect_timeout = 2s;
    request.options.read_timeout = 2s;

    std::uint16_t port = 0;
    {
        HttpsServer server_one(first);
        server_one.script("GET", "/thumb", Reply::json(200, "{}"));
        port = static_cast<std::uint16_t>(std::stoi(server_one.url().substr(18)));
        request.url = server_one.url() + "/thumb";
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(http::perform(request).status, 200);
        EXPECT_EQ(server_one.requests().size(), 3u);
    }
    // Another certificate on the same address, from an authority not trusted.
    HttpsServer server_two(second, port);
    server_two.script("GET", "/thumb", Reply::json(200, "{}"));
    try {
        http::perform(request);
        ADD_FAILURE() << "an untrusted certificate was accepted";
    } catch (const http::Failure& failure) {
        EXPECT_EQ(failure.kind(), http::FailureKind::could_not_connect);
    }
    EXPECT_TRUE(server_two.requests().empty());
    // The installation now trusts the second authority.
    std::filesystem::copy_file(second.ca_file, trusted,
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(http::perform(request).status, 200);
    EXPECT_EQ(server_two.requests().size(), 1u);
}

// The installation stops trusting the authority of the server it talks to:
// neither a kept connection nor a resumed TLS session carries on as if the
// old authorities still held.
TEST_F(ApiTest, AChangedAuthoritiesFileEndsKeptConnectionsAndSessions) {
    TempDir trust_dir;
    const std::string trusted = (trust_dir.path() / "trusted.pem").string();
    std::filesystem::copy_file(pki.ca_file, trusted);
    TempDir other_dir;
    const auto other = test::make_test_pki(other_dir.str(), "Other CA");
    server.script("GET", "/thumb", Reply::json(200, "{}"));
    server.script("POST", "/event", Reply::json(200, "{}"));
    for (const char* method : {"GET", "POST"}) {
        SCOPED_TRACE(method);
        std::filesystem::copy_file(pki.ca_file, trusted,
                                   std::filesystem::copy_options::overwrite_existing);
        http::Request request;
        request.method = method;
        request.url = server.url() + (std::string(method) == "GET" ? "/thumb" : "/event");
        request.options.extra_ca_file = trusted;
        request.options.connect_timeout = 2s;
        request.options.read_timeout = 2s;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(http::perform(request).status, 200);
        // A file of another size: read anew on the next call.
        std::filesystem::copy_file(other.ca_file, trusted,
                                   std::filesystem::copy_options::overwrite_existing);
        std::ofstream(trusted, std::ios::app) << "\n";
        const std::size_t before = server.requests().size();
        try {
            http::perform(request);
            ADD_FAILURE() << "a server no longer trusted was used";
        } catch (const http::Failure& failure) {
            EXPECT_EQ(failure.kind(), http::FailureKind::could_not_connect);
        }
        EXPECT_EQ(server.requests().size(), before);
    }
}

// Several threads meet a newly read authorities file in their first
// handshakes at the same moment (the heartbeat, a capture and an unregister
// do): every one is verified against the one shared store and succeeds.
TEST_F(ApiTest, ConcurrentFirstHandshakesShareOneTrustStore) {
    TempDir trust_dir;
    const std::string trusted = (trust_dir.path() / "trusted.pem").string();
    std::filesystem::copy_file(pki.ca_file, trusted);
    server.script("GET", "/thumb", Reply::json(200, "{}"));
    server.script("POST", "/token", Reply::json(200, "{}"));
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 6;
    std::atomic<int> ready{0};
    std::atomic<int> succeeded{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i) {
        threads.emplace_back([&] {
            http::Request request;
            request.options.extra_ca_file = trusted;
            request.options.connect_timeout = 5s;
            request.options.read_timeout = 5s;
            ready.fetch_add(1);
            while (ready.load() < THREADS)
                std::this_thread::yield();
            for (int round = 0; round < ROUNDS; ++round) {
                // A POST takes a new connection each time, a GET a kept one.
                request.method = round % 2 == 0 ? "POST" : "GET";
                request.url = server.url() + (round % 2 == 0 ? "/token" : "/thumb");
                if (http::perform(request).status == 200)
                    succeeded.fetch_add(1);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(succeeded.load(), THREADS * ROUNDS);
    EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(THREADS * ROUNDS));
}

}  // namespace
}  // namespace kestro
