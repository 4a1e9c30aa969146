#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/api/api.h"
#include "core/state/session.h"
#include "temp_dir.h"
#include "testing/https_server.h"
#include "testing/test_pki.h"

namespace kestro::test {

// The parts of a device view that tests vary; the rest is a registered device
// "D1" with one camera peripheral.
struct DeviceViewSpec {
    std::string username = "u";
    std::string password = "pw";
    std::string device_fields;  // extra members of "device", each followed by ", "
    std::string peripherals =
        R"([{"peripheralCode": "P1", "peripheralType": "FACE", "blocked": false, "connected": true}])";
    std::string settings = "[]";
};

inline DeviceView make_device_view(const DeviceViewSpec& spec = {}) {
    const Json view = Json::parse(
        R"({"devicePassword": ")" + spec.password + R"(", "deviceUsername": ")" + spec.username +
        R"(", "device": {)" + spec.device_fields + R"("deviceCode": "D1", "peripherals": )" +
        spec.peripherals + R"(}, "deviceSettings": )" + spec.settings + "}");
    return DeviceView::from_json(view);
}

inline constexpr const char* TOKEN_REPLY = R"({"access_token": "t", "expires_in": 3600})";

// A face event recorded as the check-in of "S1" (Ann Lee, E7).
inline constexpr const char* CHECKIN_EVENT =
    R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": {"eventLog": {"eventType": "CHECKIN", )"
    R"("eventTime": "2027-01-15 08:00:00", "eventTimeZone": 0, "eventId": 1, "person": {"systemId": "S1", )"
    R"("firstName": "Ann", "lastName": "Lee", "employeeCode": "E7", "modifiedAt": "2024-01-01 00:00:00"}}}})";

// The JSON bodies `server` received on `path`, in order.
inline std::vector<Json> bodies_to(const HttpsServer& server, const std::string& path) {
    std::vector<Json> out;
    for (const auto& r : server.requests()) {
        if (r.path == path)
            out.push_back(Json::parse(r.body));
    }
    return out;
}

// A loopback HTTPS server with its own test CA, a session in a private folder
// (credentials in memory) and call options that trust the test CA. The token
// endpoint answers with `token_reply`.
class ServerFixture {
  public:
    explicit ServerFixture(std::chrono::seconds connect_timeout = std::chrono::seconds(5),
                           std::chrono::seconds read_timeout = std::chrono::seconds(10),
                           const char* token_reply = TOKEN_REPLY)
        : pki(make_test_pki(dir.str())),
          server(pki),
          session(
              Session::Options{dir.str() + "/data", std::make_shared<MemoryCredentialStore>()}) {
        options.connect_timeout = connect_timeout;
        options.read_timeout = read_timeout;
        options.extra_ca_file = pki.ca_file;
        server.script("POST", "/oauth/token", Reply::json(200, token_reply));
    }

    void register_session(const DeviceView& view = make_device_view()) {
        session.update_session(view, false, server.url(), true);
    }

    std::size_t requests_to(const std::string& path) {
        std::size_t n = 0;
        for (const auto& r : server.requests())
            n += r.path == path;
        return n;
    }

    TempDir dir;
    Pki pki;
    HttpsServer server;
    Session session;
    http::CallOptions options;
};

}  // namespace kestro::test
