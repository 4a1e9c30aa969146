#include "core/api/registration.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "log_capture.h"
#include "temp_dir.h"
#include "testing/https_server.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;
using test::HttpsServer;
using test::LogCapture;
using test::Reply;
using test::TempDir;

constexpr const char* DEVICE_VIEW_REPLY =
    R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": {"devicePassword": "p", "deviceUsername": "u", )"
    R"("device": {"deviceCode": "X", "peripherals": []}, "deviceSettings": [{"settingKey": "HIDE_USERLIST", "settingValue": "1"}]}})";

class RegistrationTest : public ::testing::Test {
  protected:
    RegistrationTest() : pki(test::make_test_pki(dir.str())), server(pki) {
        options.connect_timeout = 2s;
        options.read_timeout = 2s;
        options.extra_ca_file = pki.ca_file;
    }
    // Why the exchange failed; empty when it registered.
    std::optional<RegistrationError> error(const std::string& url,
                                           const std::string& token = "12345678") {
        const auto result = register_device_exchange(url, token, options);
        if (const auto* e = std::get_if<RegistrationError>(&result))
            return *e;
        return std::nullopt;
    }

    TempDir dir;
    test::Pki pki;
    HttpsServer server;
    http::CallOptions options;
};

TEST_F(RegistrationTest, WireShapesAndSuccess) {
    server.script("POST", "/oauth/token",
                  Reply::json(200, R"({"access_token": "reg-1", "expires_in": 60})"));
    server.script("POST", "/api/device/v5", Reply::json(200, DEVICE_VIEW_REPLY));
    LogCapture log;
    const std::string token = "12 34&56=78";
    const auto result = register_device_exchange(server.url(), token, options);
    ASSERT_TRUE(std::holds_alternative<DeviceView>(result));
    EXPECT_EQ(std::get<DeviceView>(result).devicePassword, "p");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].query,
              "grant_type=password&username=12+34%2656%3D78&password=12+34%2656%3D78");
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[0].header("Authorization"),
              "Basic a2lvc2tfb25ib2FyZGVyOg==");  // "kiosk_onboarder:"
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer reg-1");
    EXPECT_EQ(requests[1].header("Content-Type"), "application/json");
    const Json device = Json::parse(requests[1].body);
    EXPECT_EQ(device.begin().key(), "registered");
    EXPECT_EQ(device["application"], "BIO_ATTENDANCE");
    EXPECT_EQ(device["peripherals"][0]["peripheralType"], "FACE");
    // Neither token reaches the log.
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find("12 34"), std::string::npos) << line;
        EXPECT_EQ(line.find("reg-1"), std::string::npos) << line;
    }
}

TEST_F(RegistrationTest, TwoAttemptsDescribeTwoDevices) {
    server.script("POST", "/oauth/token", Reply::json(200, R"({"access_token": "reg-1"})"));
    server.script("POST", "/api/device/v5", Reply::json(200, DEVICE_VIEW_REPLY));
    EXPECT_FALSE(error(server.url()));
    EXPECT_FALSE(error(server.url()));
    std::set<std::string> codes;
    std::set<std::string> peripheral_codes;
    for (const auto& r : server.requests()) {
        if (r.path != "/api/device/v5")
            continue;
        const Json d = Json::parse(r.body);
        codes.insert(d["deviceCode"].get<std::string>());
        peripheral_codes.insert(d["peripherals"][0]["peripheralCode"].get<std::string>());
    }
    EXPECT_EQ(codes.size(), 2u);
    EXPECT_EQ(peripheral_codes.size(), 2u);
}

TEST_F(RegistrationTest, FailureTable) {
    struct Case {
        const char* name;
        std::string url;
        Reply token_reply;
        Reply device_reply;
        RegistrationError error;
        const char* log;
    };
    const auto ok_token = Reply::json(200, R"({"access_token": "a"})");
    const auto ok_device = Reply::json(200, DEVICE_VIEW_REPLY);
    const std::string url = server.url();
    const Case cases[] = {
        {"empty", "", ok_token, ok_device, RegistrationError::invalid_url, "warning Invalid URL! "},
        {"no scheme", "127.0.0.1:9999", ok_token, ok_device, RegistrationError::invalid_url,
         "warning Invalid URL! 127.0.0.1:9999"},
        {"ftp", "ftp://127.0.0.1", ok_token, ok_device, RegistrationError::invalid_url,
         "warning Invalid URL! ftp://127.0.0.1"},
        {"no host", "https://", ok_token, ok_device, RegistrationError::invalid_url,
         "warning Invalid URL! https://"},
        {"token refused", url, Reply::json(401, "{}"), ok_device, RegistrationError::invalid_token,
         "warning Invalid Token! 401"},
        {"token not json", url, Reply::json(200, "<html>"), ok_device, RegistrationError::failed,
         "error Failed to register "},
        {"no access_token", url, Reply::json(200, "{}"), ok_device, RegistrationError::failed,
         "error Failed to register "},
        {"device refused", url, ok_token, Reply::json(403, "{}"), RegistrationError::invalid_device,
         "warning Invalid Device! 403"},
        {"status not success", url, ok_token,
         Reply::json(
             200,
             R"({"statusDescription": "", "statusCode": "TOKEN_EXPIRED", "returnValue": null})"),
         RegistrationError::invalid_token, "warning TOKEN_EXPIRED"},
        {"status forging a log line", url, ok_token,
         Reply::json(200, R"({"statusDescription": "", "statusCode": "EXPIRED\n2026-12-18 )"
                          R"(09:00:00.000 info    [main] forged", "returnValue": null})"),
         RegistrationError::invalid_token, "warning EXPIRED\\n2026-12-18 09:00:00.000 info"},
        {"null view", url, ok_token,
         Reply::json(200,
                     R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": null})"),
         RegistrationError::failed, "error Failed to register "},
        {"envelope without keys", url, ok_token, Reply::json(200, R"({"statusCode": "SUCCESS"})"),
         RegistrationError::failed, "error Failed to register "},
        {"dropped", url, ok_token, Reply::dropped(), RegistrationError::cannot_connect,
         "warning Cannot connect to Server! "},
    };
    for (const auto& c : cases) {
        server.clear_script();
        server.script("POST", "/oauth/token", c.token_reply);
        server.script("POST", "/api/device/v5", c.device_reply);
        LogCapture log;
        EXPECT_EQ(error(c.url), c.error) << c.name;
        EXPECT_TRUE(log.any_contains(c.log)) << c.name;
    }
}

TEST_F(RegistrationTest, RepliesCutInsideASecretLogNoExcerpt) {
    const std::pair<Reply, Reply> cases[] = {
        {Reply::json(200, R"({"access_token": "Sup3rSecretToken-XYZ)"),
         Reply::json(200, DEVICE_VIEW_REPLY)},
        {Reply::json(200, R"({"access_token": "a"})"),
         Reply::json(
             200,
             R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": {"devicePassword": "Sup3rSecretPassw0rd-XYZ)")},
    };
    for (const auto& [token_reply, device_reply] : cases) {
        server.clear_script();
        server.script("POST", "/oauth/token", token_reply);
        server.script("POST", "/api/device/v5", device_reply);
        LogCapture log;
        EXPECT_EQ(error(server.url()), RegistrationError::failed);
        ASSERT_TRUE(log.any_contains("error Failed to register "));
        for (const auto& line : log.lines())
            EXPECT_EQ(line.find("Sup3r"), std::string::npos) << line;
    }
}

TEST_F(RegistrationTest, TimeoutComesBeforeConnectionFailure) {
    server.script("POST", "/oauth/token", Reply::silent());
    EXPECT_EQ(error(server.url()), RegistrationError::timeout);
    TempDir other_dir;
    HttpsServer stranger(test::make_test_pki(other_dir.str(), "Other CA"));
    EXPECT_EQ(error(stranger.url()), RegistrationError::cannot_connect);
    const std::string closed = server.url();
    server.stop();
    EXPECT_EQ(error(closed), RegistrationError::cannot_connect);
}

TEST(ServerAddressFromEntry, WhatPeopleType) {
    struct Case {
        const char* typed;
        const char* url;      // what the exchange gets
        const char* problem;  // a word of the one-line reason; empty: usable
    };
    const Case cases[] = {
        {"localhost:9999", "https://localhost:9999", ""},
        {"  attend.example.com ", "https://attend.example.com", ""},
        {"10.0.0.5:8443/kiosk", "https://10.0.0.5:8443/kiosk", ""},
        {"[::1]:8443", "https://[::1]:8443", ""},
        // With a scheme: unchanged, never turned into another one; never
        // plain http, never a user name or password.
        {"http://10.0.0.5:80", "http://10.0.0.5:80", "only talks HTTPS"},
        {"https://kiosk:secret@server", "https://kiosk:secret@server", "user name"},
        {"kiosk:secret@server:8443", "kiosk:secret@server:8443", "user name"},
        {"https://server/a@b", "https://server/a@b", ""},
        {"HTTPS://Server", "HTTPS://Server", ""},
        {"ftp://server", "ftp://server", "https://"},
        {"", "", "Type the server"},
        {"server:99999", "server:99999", "port"},
        {"server:", "server:", "port"},
        {"server:80x", "server:80x", "port"},
        {"my server", "my server", "spaces"},
        {"[::1:8443", "[::1:8443", "IPv6"},
        {"user@host", "user@host", "user name"},
    };
    ASSERT_FALSE(http::plain_http_allowed());
    for (const auto& c : cases) {
        const auto address = server_address_from_entry(c.typed);
        EXPECT_EQ(address.url, c.url) << c.typed;
        if (*c.problem == '\0') {
            EXPECT_EQ(address.problem, "") << c.typed;
            EXPECT_TRUE(usable_server_url(address.url)) << c.typed;
        } else {
            EXPECT_NE(address.problem.find(c.problem), std::string::npos)
                << c.typed << ": " << address.problem;
        }
    }
}

// A test lab's setting lets plain http through; user information never.
TEST(ServerAddressFromEntry, PlainHttpOnlyWhereAllowedAndNoCredentialsInLogs) {
    http::allow_plain_http(true);
    EXPECT_EQ(server_address_from_entry("http://10.0.0.5:80").problem, "");
    EXPECT_TRUE(usable_server_url("http://10.0.0.5:80"));
    EXPECT_FALSE(usable_server_url("http://kiosk:secret@10.0.0.5"));
    http::allow_plain_http(false);
    EXPECT_FALSE(usable_server_url("http://10.0.0.5:80"));
    EXPECT_EQ(loggable_url("https://kiosk:se@cret@server:8443/a@b"), "https://***@server:8443/a@b");
    EXPECT_EQ(loggable_url("https://server\nforged"), "https://server\\nforged");
    LogCapture log;
    EXPECT_EQ(
        std::get<RegistrationError>(register_device_exchange("http://127.0.0.1:1", "12345678")),
        RegistrationError::invalid_url);
    EXPECT_TRUE(log.any_contains("This kiosk only talks HTTPS"));
}

}  // namespace
}  // namespace kestro
