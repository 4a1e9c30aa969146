/*
 * Drives the API service against a scripted HTTPS server and checks the requests it sends as well
 * as the results, exceptions and log lines that replies lead to. The fixture shares a registered
 * session, the server and an adjustable clock, `now`, with the tests. A test scripts replies per
 * method and path, makes a service, calls it, then reads the recorded requests back with calls().
 * The fixture's script already answers token requests, so a test that needs its own token replies
 * clears the script first. Token handling runs underneath the other operations: a call without a
 * usable token asks for one before its own request goes out.
 */
#include "core/api/api.h"

#include <gtest/gtest.h>

#include "api_fixture.h"
#include "core/util/time_util.h"
#include "log_capture.h"
#include "scoped_time_zone.h"
#include "server_fixture.h"
#include "temp_dir.h"
#include "testing/https_server.h"

namespace kestro {
namespace {

using test::LogCapture;
using test::Reply;
using test::ScopedTimeZone;
using namespace std::chrono_literals;

using ApiTest = test::ApiFixture;
constexpr const char* TOKEN_REPLY = test::API_TOKEN_REPLY;
constexpr const char* OK_EVENT = test::API_OK_EVENT;
// Returned by value, so a test can change its view before registering it.
DeviceView device_view() {
    return test::api_device_view();
}

TEST_F(ApiTest, TokenRequestOnTheWire) {
    auto api = service();
    EXPECT_EQ(api.get_token()["access_token"], "tok-123");
    const auto token = calls("/oauth/token");
    ASSERT_EQ(token.size(), 1u);
    EXPECT_EQ(token[0].method, "POST");
    // The comparison is of vectors, so the order of the headers counts as well as their names.
    EXPECT_EQ(own_headers(token[0]), (std::vector<std::string>{"Content-Type", "Authorization"}));
    EXPECT_EQ(token[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(token[0].header("Authorization"), "Basic dGF2bHVtOg==");  // "tavlum:"
    // Form encoding: the plus stands for a space and %26 for an ampersand. Unescaped, the
    // ampersand would end the password field and start another one.
    EXPECT_EQ(token[0].body, "grant_type=password&username=dev-user&password=s3cret+pw%26x");
}

TEST_F(ApiTest, FaceEventBodyByteForByte) {
    ScopedTimeZone zone("Asia/Kolkata");
    now = std::chrono::sys_days{std::chrono::year{2024} / 3 / 5} + 4h + 30min;  // 10:00 local
    server.script("POST", "/api/device/v5/registerevent", Reply::json(200, OK_EVENT));
    auto api = service();
    // The four bytes show up as base64 in rawData below: FF D8 FF becomes "/9j/" and the lone 00
    // becomes "AA==".
    const auto response = api.register_event({0xFF, 0xD8, 0xFF, 0x00}, "FACE");
    EXPECT_TRUE(response.success());
    // Both levels are optional, so they are checked before the event id is read through them.
    ASSERT_TRUE(response.returnValue && response.returnValue->eventlog);
    EXPECT_EQ(response.returnValue->eventlog->eventId, 7);

    const auto event = calls("/api/device/v5/registerevent");
    ASSERT_EQ(event.size(), 1u);
    EXPECT_EQ(own_headers(event[0]), (std::vector<std::string>{"Content-Type", "Authorization"}));
    EXPECT_EQ(event[0].header("Content-Type"), "application/json");
    EXPECT_EQ(event[0].header("Authorization"), "Bearer tok-123");
    EXPECT_EQ(event[0].body,
              R"({"time": "2024-03-05 10:00:00", "timezone": 19800, "lat": -1000, "lon": -1000, )"
              R"("address": null, "bypass": "", "eventType": null, "registerEventIdData": [)"
              R"({"idDataSubType": "FACE", "rawData": "/9j/AA==", "peripheral": )"
              R"({"connected": true, "blocked": false, "peripheralName": "Cam \u00e9", )"
              R"("peripheralCode": "P1", "peripheralType": "FACE", "peripheralId": null}}]})");
}

TEST_F(ApiTest, FaceEventSendsStandardOffsetInSummer) {
    ScopedTimeZone zone("America/New_York");
    now = std::chrono::sys_days{std::chrono::year{2024} / 7 / 1} + 16h;  // 12:00 EDT
    server.script("POST", "/api/device/v5/registerevent", Reply::json(200, OK_EVENT));
    auto api = service();
    api.register_event({1}, "FINGER");
    const Json body = Json::parse(calls("/api/device/v5/registerevent").at(0).body);
    // The zone's standard offset, -5 h x 3600, although `time` below is local summer time, four
    // hours behind UTC (16:00 becomes 12:00). The two fields follow different offsets in summer,
    // so one cannot be derived from the other.
    EXPECT_EQ(body["timezone"], -18000);
    EXPECT_EQ(body["time"], "2024-07-01 12:00:00");
    // The sub type stays FACE; the peripheral is looked up by the given type.
    EXPECT_EQ(body["registerEventIdData"][0]["idDataSubType"], "FACE");
    // "FINGER" picks P0 from the device's peripherals, where "FACE" picks P1.
    EXPECT_EQ(body["registerEventIdData"][0]["peripheral"]["peripheralCode"], "P0");
    // No peripheral has this type: the event is still sent, with a null peripheral, and the call
    // does not fail.
    api.register_event({1}, "IRIS");
    EXPECT_TRUE(Json::parse(calls("/api/device/v5/registerevent").at(1).body)["registerEventIdData"]
                                                                             [0]["peripheral"]
                                                                                 .is_null());
}

// Walks through the remaining operations with one service, so that the token count at the end
// covers all of them.
TEST_F(ApiTest, OtherOperationsOnTheWire) {
    const std::string device_view_reply =
        R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": {"device": {"deviceCode": "D1", "peripherals": []}, "deviceSettings": []}})";
    server.script("POST", "/api/device/v5", Reply::json(200, device_view_reply));
    server.script("POST", "/api/device/v5/unregister",
                  Reply::json(200, R"({"statusDescription": "", "statusCode": "SUCCESS"})"));
    server.script(
        "GET", "/api/device/v5/person/S-9/thumbnail",
        Reply::json(200,
                    R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": ""})"));
    server.script("POST", "/api/device/v5/eventlog/7/iddata", Reply::json(200, OK_EVENT));
    server.script("POST", "/api/device/v5/unidentified/u-5/iddata", Reply::json(200, OK_EVENT));
    auto api = service();

    // Device update: only connected peripherals, in a copy.
    Device device = *session.device_view()->device;
    // Disconnecting the first peripheral, P0, should leave P1 alone in the request, while the
    // caller's device still holds both afterwards.
    device.peripherals[0]->connected = false;
    EXPECT_TRUE(api.update_device(device).success());
    const Json sent = Json::parse(calls("/api/device/v5").at(0).body);
    ASSERT_EQ(sent["peripherals"].size(), 1u);
    EXPECT_EQ(sent["peripherals"][0]["peripheralCode"], "P1");
    EXPECT_EQ(device.peripherals.size(), 2u);
    // Keys go out in the order they were written: sorted by name, "blocked" would come before
    // "registered".
    EXPECT_EQ(sent.begin().key(), "registered");
    EXPECT_EQ((--sent.end()).key(), "blocked");

    const auto unregister = api.unregister();
    EXPECT_TRUE(unregister.success());
    const auto u = calls("/api/device/v5/unregister").at(0);
    EXPECT_EQ(u.method, "POST");
    // Unregistering is a POST without a body, yet it carries the same two headers as the calls
    // that send JSON. So does the GET for the thumbnail further down.
    EXPECT_EQ(u.body, "");
    EXPECT_EQ(own_headers(u), (std::vector<std::string>{"Content-Type", "Authorization"}));

    // An empty string is a value that is present, so it is returned as it is. A reply without
    // returnValue makes this same call throw, see ReturnValueRules.
    EXPECT_EQ(api.get_person_thumbnail("S-9").returnValue, "");
    const auto t = calls("/api/device/v5/person/S-9/thumbnail").at(0);
    EXPECT_EQ(t.method, "GET");
    EXPECT_EQ(own_headers(t), (std::vector<std::string>{"Content-Type", "Authorization"}));

    Eventlog log;
    // Just the id is set. It appears in the path and again in the body, where the other fields go
    // out with their defaults: null, false, 0 and "CHECKIN".
    log.eventId = 7;
    api.record_event_id_data("FACE", log, {0x41});
    EXPECT_EQ(
        calls("/api/device/v5/eventlog/7/iddata").at(0).body,
        R"({"eventlog": {"person": null, "deleted": false, "eventType": "CHECKIN", "eventTimeZone": 0, )"
        R"("eventTime": null, "eventId": 7}, "peripheral": {"connected": true, "blocked": false, )"
        R"("peripheralName": "Cam \u00e9", "peripheralCode": "P1", "peripheralType": "FACE", )"
        R"("peripheralId": null}, "idDataSubType": "FACE", "rawData": "QQ=="})");
    // The event id goes into the path alone here, and the body has no eventlog. No peripheral
    // matches "NONE", so that field is null, but the sub type is sent as given. The bytes 41 42
    // become "QUI=".
    api.record_unidentified_event_id_data("u-5", "NONE", {0x41, 0x42});
    EXPECT_EQ(calls("/api/device/v5/unidentified/u-5/iddata").at(0).body,
              R"({"peripheral": null, "idDataSubType": "NONE", "rawData": "QUI="})");
    // One token served every call.
    EXPECT_EQ(calls("/oauth/token").size(), 1u);
}

// The line lies between 399 and 400. Each reply has the same valid body, so nothing but the status
// can decide the outcome.
TEST_F(ApiTest, StatusDecidesSuccessOrRefusal) {
    struct Case {
        int status;
        bool refused;
    };
    for (const auto& c :
         {Case{200, false}, Case{399, false}, Case{400, true}, Case{401, true}, Case{500, true}}) {
        // Clearing also drops the token reply, which has to be scripted again or the event would
        // not get as far as the status under test.
        server.clear_script();
        server.script("POST", "/oauth/token", Reply::json(200, TOKEN_REPLY));
        server.script("POST", "/api/device/v5/registerevent", Reply::json(c.status, OK_EVENT));
        // A new service in each round holds no token yet, so the 401 meets a token just obtained
        // and is reported without a second attempt.
        auto api = service();
        LogCapture log;
        if (c.refused) {
            try {
                api.register_event({1}, "FACE");
                // Without this a refusal that went unnoticed would leave the try block quietly and
                // the round would pass.
                ADD_FAILURE() << c.status << " accepted";
            } catch (const DeviceNotRegistered& e) {
                // The text is the same for every refused status, 500 included. The number itself
                // is found in the log line.
                EXPECT_STREQ(e.what(), "Invalid Token");
            }
            EXPECT_TRUE(log.contains(
                "warning Failed to make API call : api/device/v5/registerevent  HTTP Status: " +
                std::to_string(c.status)));
        } else {
            EXPECT_TRUE(api.register_event({1}, "FACE").success()) << c.status;
        }
    }
}

// A refused token request ends in the same exception type and the same form of log line as a
// refused operation, with the token path in it.
TEST_F(ApiTest, RefusedTokenRequest) {
    server.clear_script();
    server.script("POST", "/oauth/token", Reply::json(401, R"({"error": "invalid_grant"})"));
    auto api = service();
    LogCapture log;
    EXPECT_THROW(api.get_token(), DeviceNotRegistered);
    EXPECT_TRUE(log.contains("warning Failed to make API call : oauth/token  HTTP Status: 401"));
}

// The status is 200 throughout, so these rounds get past the status check and fail on the body.
// Text that is not JSON and JSON of the wrong shape must end in the same exception, so that
// callers need to handle one kind.
TEST_F(ApiTest, UnusableRepliesBecomeConnectionFailures) {
    struct Case {
        const char* name;
        std::string body;
    };
    // 3 MiB of opening brackets, each one a level deeper: the reply must end in an exception like
    // the others, not in exhausted memory or stack.
    const std::string huge(3 * 1024 * 1024, '[');
    for (
        const auto& c :
        {Case{"empty", ""}, Case{"not json", "<html>oops</html>"},
         Case{"truncated", R"({"statusCode": "SUCC)"},
         Case{"no description", R"({"statusCode": "SUCCESS", "returnValue": {}})"},
         Case{"array", "[1, 2]"},
         Case{"report not an object",
              R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": 5})"},
         Case{
             "nested not an object",
             R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": {"eventLog": "x"}})"},
         Case{"huge and deep", huge}}) {
        server.clear_script();
        server.script("POST", "/oauth/token", Reply::json(200, TOKEN_REPLY));
        server.script("POST", "/api/device/v5/registerevent", Reply::json(200, c.body));
        auto api = service();
        LogCapture log;
        try {
            api.register_event({1}, "FACE");
            ADD_FAILURE() << c.name << " accepted";
        } catch (const CannotConnectServer& e) {
            // The caller's message names the server's address and leaves out what was wrong with
            // the body. The failing path goes to the log.
            EXPECT_EQ(e.what(), "Failed to connect to " + server.url()) << c.name;
        }
        EXPECT_TRUE(log.any_contains("error Failed to call API api/device/v5/registerevent "))
            << c.name;
    }
}

TEST_F(ApiTest, ReturnValueRules) {
    server.script(
        "POST", "/api/device/v5/registerevent",
        Reply::json(200, R"({"statusDescription": "", "statusCode": "FAILED_TO_EXTRACT"})"));
    server.script("GET", "/api/device/v5/person/S/thumbnail",
                  Reply::json(200, R"({"statusDescription": "", "statusCode": "SUCCESS"})"));
    server.script(
        "POST", "/api/device/v5",
        Reply::json(200,
                    R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": null})"));
    auto api = service();
    // Converted return values may be missing; raw ones may not.
    const auto event = api.register_event({1}, "FACE");
    // A status code other than SUCCESS in a 200 reply is no exception: it is handed to the caller,
    // who has to look at it.
    EXPECT_EQ(event.statusCode, "FAILED_TO_EXTRACT");
    EXPECT_FALSE(event.returnValue);
    EXPECT_THROW(api.get_person_thumbnail("S"), CannotConnectServer);
    // A device update needs a device view.
    EXPECT_THROW(api.update_device(*session.device_view()->device), CannotConnectServer);
}

TEST_F(ApiTest, TokenRenewalAt60SecondsAndReset) {
    server.clear_script();
    // Two replies for one path are served in the order they were scripted, so the token's name
    // tells which request it came from.
    server.script("POST", "/oauth/token",
                  Reply::json(200, R"({"access_token": "a", "expires_in": 120})"));
    server.script("POST", "/oauth/token",
                  Reply::json(200, R"({"access_token": "b", "expires_in": 120})"));
    auto api = service();
    EXPECT_EQ(api.get_token()["access_token"], "a");
    now += 60s;  // exactly 60 s left
    EXPECT_EQ(api.get_token()["access_token"], "a");
    now += 1s;  // 59 s left
    EXPECT_EQ(api.get_token()["access_token"], "b");
    EXPECT_EQ(calls("/oauth/token").size(), 2u);
    // The clock has not moved since "b" arrived with 120 s to live, so the third request can come
    // from the reset alone.
    api.reset();
    api.get_token();
    EXPECT_EQ(calls("/oauth/token").size(), 3u);
}

// A server that restarted without the tokens it issued refuses a held one
// that has not expired: the call drops it, gets a new one with the stored
// credentials and is made once more. Only a refused token request, or a
// refusal of a token just obtained, reaches the caller.
TEST_F(ApiTest, ARefusedHeldTokenIsReplacedOnce) {
    // Each case scripts both endpoints and states how many events must reach the server and, on
    // failure, which request the exception reports.
    struct Case {
        const char* name;
        bool held;                 // a token from an earlier call
        std::vector<Reply> event;  // the event's replies, in order
        std::vector<Reply> token;  // the token endpoint's
        std::size_t events_sent;
        bool recorded;
        long refused_status;  // of the failure, when not recorded
        const char* refused_path;
    };
    const Reply refused = Reply::json(401, R"({"error": "invalid_token"})");
    const Reply ok_event = Reply::json(200, OK_EVENT);
    const Reply token_a = Reply::json(200, R"({"access_token": "a", "expires_in": 3600})");
    const Reply token_b = Reply::json(200, R"({"access_token": "b", "expires_in": 3600})");
    // The first case in full: get_token() obtains "a", the event sent with it gets 401, a second
    // token request brings "b", and the same event sent with "b" is recorded. That makes two
    // events and two token requests.
    const std::vector<Case> cases = {
        {"held token forgotten", true, {refused, ok_event}, {token_a, token_b}, 2, true, 0, ""},
        {"credentials revoked too",
         true,
         {refused},
         {token_a, Reply::json(401, "{}")},
         1,
         false,
         401,
         "oauth/token"},
        {"a fresh token refused",
         false,
         {refused},
         {token_a},
         1,
         false,
         401,
         "api/device/v5/registerevent"},
        {"another refusal is not about the token",
         true,
         {Reply::json(403, "{}")},
         {token_a},
         1,
         false,
         403,
         "api/device/v5/registerevent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clear_script();
        // The requests are counted per case, so those of the previous case must go too, not just
        // its script.
        server.clear_requests();
        for (const auto& r : c.token)
            server.script("POST", "/oauth/token", r);
        for (const auto& r : c.event)
            server.script("POST", "/api/device/v5/registerevent", r);
        auto api = service();
        // Whether the token is held before the event decides the case: with `held` false it is
        // first fetched inside register_event, and a 401 is then final.
        if (c.held)
            api.get_token();
        try {
            const auto reply = api.register_event({1, 2, 3}, "FACE");
            EXPECT_TRUE(c.recorded);
            EXPECT_TRUE(reply.success());
        } catch (const DeviceNotRegistered& e) {
            EXPECT_FALSE(c.recorded);
            EXPECT_STREQ(e.what(), "Invalid Token");
            // Status and path belong to the request that was refused last. With revoked
            // credentials that is the token request, although the caller asked for an event.
            EXPECT_EQ(e.status(), c.refused_status);
            EXPECT_EQ(e.api(), c.refused_path);
        }
        const auto events = calls("/api/device/v5/registerevent");
        ASSERT_EQ(events.size(), c.events_sent);
        // The first attempt goes out with "a" in every case, held or fresh.
        EXPECT_EQ(events.front().header("Authorization"), "Bearer a");
        if (c.events_sent == 2) {
            EXPECT_EQ(events.back().header("Authorization"), "Bearer b");
            // The same face event, once refused, then recorded.
            EXPECT_EQ(events.back().body.substr(events.back().body.find("\"lat\"")),
                      events.front().body.substr(events.front().body.find("\"lat\"")));
        }
        if (c.recorded) {
            // The new token serves the next call.
            api.register_event({1, 2, 3}, "FACE");
            // Still the number of scripted token replies: the extra event has caused no further
            // token request.
            EXPECT_EQ(calls("/oauth/token").size(), c.token.size());
        }
    }
}

TEST_F(ApiTest, TokenReplyWithoutExpiryIsNotAdopted) {
    server.clear_script();
    server.script("POST", "/oauth/token",
                  Reply::json(200, R"({"access_token": "a", "expires_in": 600})"));
    // The lifetime is a string, not a number. The token "z" in the same reply must not be taken
    // over either.
    server.script("POST", "/oauth/token",
                  Reply::json(200, R"({"access_token": "z", "expires_in": "soon"})"));
    auto api = service();
    api.get_token();
    // Leaves 10 s of 600, below the 60 s at which a token is renewed, so the next call asks the
    // server and meets the bad reply.
    now += 590s;
    EXPECT_THROW(api.get_token(), TokenError);
    // Back at the start "a" has its full lifetime again. Getting it here shows that the failed
    // renewal left the held token and its expiry as they were.
    now -= 590s;
    EXPECT_EQ(api.get_token()["access_token"], "a");
}

// Whatever number a server gives as a token's lifetime, the clock stays
// defined: none, negative or not finite renews before the next call; a huge
// one holds for at most a year.
TEST_F(ApiTest, HostileTokenLifetimes) {
    struct Case {
        const char* expires_in;
        std::chrono::seconds later;
        std::size_t token_requests;  // after a call now and one `later`
    };
    // A token with less than 60 s left is renewed, so 0.5 and 0 already need a second request
    // without any wait, while 120.9 still has well over 60 s after one second. For 1e300 the pair
    // of 300 and 366 days brackets the limit of a year. The 19-digit values are the ends of the
    // 64-bit integer range.
    const Case cases[] = {
        {"-1e300", 1s, 2},
        {"-5", 1s, 2},
        {"-9223372036854775808", 1s, 2},
        {"0.5", 0s, 2},
        {"0", 0s, 2},
        {"120.9", 1s, 1},
        {"1e300", 300 * 24h, 1},
        {"1e300", 366 * 24h, 2},
        {"9223372036854775807", 366 * 24h, 2},
        {"1.7976931348623157e308", 366 * 24h, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expires_in);
        server.clear_script();
        server.clear_requests();
        // The lifetime is pasted in as text, so the parser meets the number exactly as the case
        // writes it. This one scripted reply has to answer both token requests of a round.
        server.script("POST", "/oauth/token",
                      Reply::json(200, std::string(R"({"access_token": "a", "expires_in": )") +
                                           c.expires_in + "}"));
        auto api = service();
        api.get_token();
        // The clock is not set back between rounds. It need not be, since each round's new service
        // obtains its own token at the current time and the wait counts from there.
        now += c.later;
        api.get_token();
        EXPECT_EQ(calls("/oauth/token").size(), c.token_requests);
    }
}

TEST_F(ApiTest, UnregisteredSessionSendsNothing) {
    session.update_session(std::nullopt, true, std::nullopt, false);
    auto api = service();
    try {
        api.unregister();
        ADD_FAILURE();
    } catch (const DeviceNotRegistered& e) {
        // The same exception type as a refusal by the server, but with its own text: here the
        // session has no registration to work with.
        EXPECT_STREQ(e.what(), "Device not registered");
    }
    EXPECT_THROW(api.get_token(), DeviceNotRegistered);
    // Both calls stop before the network, without even a token request.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ApiTest, NoLoginWithoutCredentials) {
    DeviceView view = device_view();
    // The view is still registered and lacks just the login, so this reaches a different check
    // than a session without a view. It too must stop before anything is sent.
    view.deviceUsername = nullptr;
    view.devicePassword = nullptr;
    register_session(view);
    auto api = service();
    EXPECT_THROW(api.unregister(), DeviceNotRegistered);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ApiTest, TrailingSlashGivesDoubleSlash) {
    session.update_session(device_view(), false, server.url() + "/", true);
    // The path is appended to the server's address as it stands, slash and all, so the reply must
    // be scripted under the doubled slash to be found.
    server.script("POST", "//oauth/token", Reply::json(200, TOKEN_REPLY));
    auto api = service();
    api.get_token();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "//oauth/token");
}

// A reply cut off inside a secret: the parser's excerpt of it reaches no log.
TEST_F(ApiTest, UnparsableRepliesLogNoExcerpt) {
    LogCapture log;
    server.clear_script();
    // The text ends inside the string, before its closing quote, so the parser stops right at the
    // secret and an error message quoting its input would contain it.
    server.script("POST", "/oauth/token", Reply::json(200, R"({"access_token": "SECRET-tok-9)"));
    EXPECT_ANY_THROW(service().get_token());
    server.clear_script();
    // The event's reply is parsed after a token has been obtained, so this half needs a good token
    // reply again.
    server.script("POST", "/oauth/token", Reply::json(200, TOKEN_REPLY));
    server.script("POST", "/api/device/v5/registerevent",
                  Reply::json(200, R"({"statusCode": "SUCCESS", "returnValue": {"x": "SECRET-ev)"));
    EXPECT_ANY_THROW(service().register_event({1}, "FACE"));
    // With an empty log the loop below would pass without having checked a line.
    EXPECT_FALSE(log.lines().empty());
    for (const auto& line : log.lines())
        EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
}

TEST_F(ApiTest, NoSecretReachesTheLog) {
    // Two ways to fail, each with its own log line: a refused status here and an unparsable body
    // for the unregister call.
    server.script("POST", "/api/device/v5/registerevent", Reply::json(500, "{}"));
    server.script("POST", "/api/device/v5/unregister", Reply::json(200, "nope"));
    LogCapture log;
    auto api = service();
    EXPECT_ANY_THROW(api.register_event({1}, "FACE"));
    EXPECT_ANY_THROW(api.unregister());
    ASSERT_FALSE(log.lines().empty());
    for (const auto& line : log.lines()) {
        // The token, the password's start and the user name, plus the two scheme words, which
        // would betray a logged Authorization header even if its value were cut short.
        for (const char* secret : {"tok-123", "s3cret", "dev-user", "Bearer", "Basic"}) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
}

}  // namespace
}  // namespace kestro
