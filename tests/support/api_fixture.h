#pragma once

// The server calls' fixture: a session registered with a device of two
// peripherals, against the test HTTPS server, whose token endpoint answers
// API_TOKEN_REPLY; the data service's wall clock is `now`.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/api/api.h"
#include "manual_clocks.h"
#include "server_fixture.h"
#include "testing/https_server.h"

namespace kestro::test {

inline constexpr const char* API_TOKEN_REPLY =
    R"({"access_token": "tok-123", "token_type": "bearer", "expires_in": 3600})";
inline constexpr const char* API_OK_EVENT =
    R"({"statusDescription": "ok", "statusCode": "SUCCESS", "returnValue": {"eventLog": {"eventId": 7, "eventType": "CHECKIN"}}})";

inline DeviceView api_device_view() {
    return DeviceView::from_json(Json::parse(R"({
        "devicePassword": "s3cret pw&x", "deviceUsername": "dev-user",
        "device": {"deviceCode": "D1", "registered": true, "peripherals": [
            {"peripheralCode": "P0", "peripheralType": "FINGER", "connected": true, "blocked": false},
            {"peripheralCode": "P1", "peripheralType": "FACE", "peripheralName": "Cam é", "connected": true, "blocked": false}]},
        "deviceSettings": []})"));
}

class ApiFixture : public ::testing::Test, protected ServerFixture {
  protected:
    ApiFixture()
        : ServerFixture(std::chrono::seconds(2), std::chrono::seconds(2), API_TOKEN_REPLY) {
        register_session(api_device_view());
    }

    DataService service() {
        return DataService(session, options, test::with_wall([this] { return now; }));
    }
    std::vector<RecordedRequest> calls(const std::string& path) {
        std::vector<RecordedRequest> out;
        for (auto& r : server.requests()) {
            if (r.path == path)
                out.push_back(r);
        }
        return out;
    }
    // The headers the client chose, in order, without those curl adds itself.
    static std::vector<std::string> own_headers(const RecordedRequest& r) {
        std::vector<std::string> names;
        for (const auto& n : r.header_names()) {
            if (n != "Host" && n != "User-Agent" && n != "Accept" && n != "Content-Length") {
                names.push_back(n);
            }
        }
        return names;
    }

    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
};

}  // namespace kestro::test
