#include "tools/attendance_sim/simulator.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "core/util/base64.h"
#include "tools/attendance_sim/hostile.h"

namespace sim {

namespace {

// Settings in a hostile registration or heartbeat: about 3 MB of JSON, under
// the limit of a reply the kiosk reads.
constexpr std::size_t HOSTILE_SETTINGS = 40000;

}  // namespace

// answer takes the first row whose method and path both fit. The first path is also the start of
// the next two, so it has to match exactly, or heartbeat would take face events and unregistering
// as well. A thumbnail path goes on with a person's id and so matches by prefix.
const Simulator::Route Simulator::DEVICE_ROUTES[] = {
    {"POST", "/api/device/v5", Match::exact, &Simulator::heartbeat},
    {"POST", "/api/device/v5/registerevent", Match::exact, &Simulator::face_event},
    {"POST", "/api/device/v5/unregister", Match::exact, &Simulator::unregister},
    {"GET", "/api/device/v5/person/", Match::prefix, &Simulator::thumbnail},
    {"POST", "/iddata", Match::within, &Simulator::id_data},
};

Simulator::Simulator(std::string token, Json settings, std::string assign, Files files)
    : registration_token_(std::move(token)),
      settings_(std::move(settings)),
      assign_(std::move(assign)),
      files_(std::move(files)) {
    // Both loads read files_, so they come after the member initialisers. They take no lock, as no
    // other thread can use the object yet.
    load_devices();
    load_tokens();
    // face_event goes through these in order. The text before a colon is the code of the answer,
    // the text after it a person's id or an error type.
    verdicts_ = {"CHECKIN:alice",
                 "CHECKIN:bob",
                 "NO_MATCH_FOUND",
                 "CHECKOUT:alice",
                 "FAILED_TO_EXTRACT:BAD_LIGHTING",
                 "CHECKIN:carol",
                 "CHECKOUT:bob",
                 "SPOOF_DETECTED"};
}

Reply Simulator::handle(const RecordedRequest& request) {
    // Like most web servers, "//oauth/token" is "/oauth/token": a base URL
    // with a trailing slash gives a double one.
    RecordedRequest r = request;
    std::string path;
    path.reserve(r.path.size());
    for (const char c : r.path) {
        // A slash is dropped only when the last kept character is a slash too, so a run of them
        // shrinks to one: "///a//b" becomes "/a/b". The empty test comes first because back() on
        // an empty string is undefined.
        if (c != '/' || path.empty() || path.back() != '/')
            path += c;
    }
    r.path = std::move(path);
    if (r.path.rfind("/_sim/", 0) == 0)
        return control(r);
    {
        // The log keeps the request as it came, double slashes included, while routing uses the
        // cleaned copy. The lock ends with this block because take_fault and answer lock the same
        // non-recursive mutex.
        std::lock_guard lock(mutex_);
        log_.push_back(request);
    }
    const auto fault = take_fault(r.path);
    if (!fault)
        return answer(r);
    std::cout << "fault " << fault->action << " on " << r.method << " " << r.path << std::endl;
    if (fault->action == "refuse") {
        Reply refused = Reply::json(fault->status, R"({"error": "refused"})");
        if (fault->retry_after > 0)
            refused.headers = {{"Retry-After", std::to_string(fault->retry_after)}};
        return refused;
    }
    // A reverse proxy's page in the server's place: nothing done.
    if (fault->action == "proxy")
        return Reply::proxy_page(fault->status);
    if (fault->action == "drop")
        return Reply::dropped();
    // From here the request takes full effect, saved files included, and the fault changes only
    // how the reply leaves. A client can so miss the answer to a registration that did happen. An
    // action not named here gives the normal reply.
    Reply reply = answer(r);
    if (fault->action == "hold") {
        reply.delay = fault->hold;
    } else if (fault->action == "lose") {
        reply.mode = Reply::Mode::drop;
    } else if (fault->action == "exit") {
        // _Exit runs no destructors and flushes no streams, so std::endl has to push the line out
        // first. Tokens and devices are already on disk, because token and the routes save before
        // they return.
        reply.after_sent = [] {
            std::cout << "going away" << std::endl;
            std::_Exit(3);
        };
    }
    return reply;
}

std::optional<Simulator::Fault> Simulator::take_fault(const std::string& path) {
    std::lock_guard lock(mutex_);
    // The earliest match wins, so a "*" queued first goes before a later fault for the exact path.
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->path != "*" && it->path != path)
            continue;
        // Copied before the count drops, since erase destroys the element. A count of 2 serves two
        // requests: the first leaves 1, the second reaches 0 and removes the fault.
        Fault fault = *it;
        if (--it->count <= 0)
            faults_.erase(it);
        return fault;
    }
    return std::nullopt;
}

Reply Simulator::answer(const RecordedRequest& r) {
    std::string mode;
    std::chrono::milliseconds delay{};
    {
        // Copied out under a short lock, so that the sleep of the slow mode holds up this request
        // and not the others.
        std::lock_guard lock(mutex_);
        mode = mode_;
        delay = delay_;
    }
    if (mode == "drop")
        return Reply::dropped();
    if (mode == "refuse")
        return Reply::json(503, R"({"error": "refused"})");
    // The server behind a reverse proxy, down for maintenance.
    if (mode == "proxy")
        return Reply::proxy_page(502);
    if (mode == "slow")
        std::this_thread::sleep_for(delay);

    // A client asking for a token has no bearer yet, so this comes before that check. It must also
    // stay above the lock below, because token takes mutex_ itself.
    if (r.method == "POST" && r.path == "/oauth/token")
        return token(r);
    const std::string auth = r.header("Authorization");
    if (auth.rfind("Bearer ", 0) != 0)
        return Reply::json(401, R"({"error": "unauthorized"})");
    const std::string bearer = auth.substr(7);
    std::lock_guard lock(mutex_);
    const auto grant = tokens_.find(bearer);
    if (grant == tokens_.end())
        return Reply::json(401, R"({"error": "invalid_token"})");
    const auto& [kind, user] = grant->second;
    // A registration token opens one call, POST /api/device/v5. The same call with a device token
    // is a heartbeat, so the kind of token tells the two apart.
    if (kind == "registration") {
        if (r.method == "POST" && r.path == "/api/device/v5")
            return register_device(r);
        return Reply::json(403, R"({"error": "registration token"})");
    }
    // Checked ahead of the routes, so a thumbnail GET needs the header as well, and an unknown
    // path without it gets 415 rather than 404.
    if (r.header("Content-Type") != "application/json")
        return Reply::json(415, "{}");
    for (const Route& route : DEVICE_ROUTES) {
        const bool path_matches = route.match == Match::exact ? r.path == route.path
                                  : route.match == Match::prefix
                                      ? r.path.rfind(route.path, 0) == 0
                                      : r.path.find(route.path) != std::string::npos;
        // user refers to the string in tokens_, not to the key in devices_, so it stays valid when
        // unregister erases the device.
        if (r.method == route.method && path_matches)
            return (this->*route.answer)(user, r);
    }
    return Reply::json(404, R"({"error": "not found"})");
}

// Two kinds of client are told apart by their Basic credentials: onboarding sends its form fields
// in the query, a registered device in the body. A wrong field gives invalid_grant. Other
// credentials, or a device's form under another Content-Type, fall through to invalid_client.
Reply Simulator::token(const RecordedRequest& r) {
    const std::string auth = r.header("Authorization");
    const std::string onboarding =
        "Basic " + kestro::base64_encode(std::string("kiosk_onboarder:"));
    const std::string device = "Basic " + kestro::base64_encode(std::string("tavlum:"));
    std::lock_guard lock(mutex_);
    if (auth == onboarding) {
        const auto q = form_fields(r.query);
        if (q.count("grant_type") == 0 || q.at("grant_type") != "password" ||
            q.count("username") == 0 || q.at("username") != registration_token_ ||
            q.count("password") == 0 || q.at("password") != registration_token_) {
            return Reply::json(401, R"({"error": "invalid_grant"})");
        }
        const std::string access = "reg-" + random_hex(24);
        // answer goes by the kind stored here, not by the prefix of the token. The lifetime below
        // is only told to the client: tokens_ keeps no time.
        tokens_[access] = {"registration", ""};
        save_tokens();
        return Reply::json(200, R"({"access_token": ")" + access +
                                    R"(", "token_type": "bearer", "expires_in": 300})");
    }
    if (auth == device && r.header("Content-Type") == "application/x-www-form-urlencoded") {
        const auto f = form_fields(r.body);
        const auto it = devices_.find(f.count("username") ? f.at("username") : "");
        // An unknown user name leaves the iterator at end(), so that test has to come before the
        // digest is read through it.
        if (f.count("grant_type") == 0 || f.at("grant_type") != "password" ||
            it == devices_.end() || f.count("password") == 0 ||
            it->second.password_digest != password_digest(f.at("password"))) {
            return Reply::json(401, R"({"error": "invalid_grant"})");
        }
        const std::string access = "dev-" + random_hex(24);
        tokens_[access] = {"device", it->first};
        save_tokens();
        return Reply::json(
            200, R"({"access_token": ")" + access +
                     R"(", "token_type": "bearer", "expires_in": 3600, "scope": "device"})");
    }
    return Reply::json(401, R"({"error": "invalid_client"})");
}

// Turns one object into a list of pairs: {"volume": 3} becomes [{"settingValue": 3, "settingKey":
// "volume"}].
Json Simulator::settings_list() const {
    Json list = Json::array();
    for (const auto& [key, value] : settings_.items()) {
        list.push_back(Json{{"settingValue", value}, {"settingKey", key}});
    }
    return list;
}

// Works on its own copy and leaves it as it is unless assign_ is "user" or "group".
// register_device stores the result, so a device loaded from the file keeps the assignment it was
// registered with, whatever assign_ is now.
Json Simulator::assigned_view(Json device) const {
    if (assign_ == "user") {
        device["assignedUser"] = Json{{"personId", 7},
                                      {"systemId", "alice"},
                                      {"firstName", "Alice"},
                                      {"lastName", "Martin"},
                                      {"employeeCode", "E1001"}};
    } else if (assign_ == "group") {
        device["assignedGroup"] =
            Json{{"groupId", 3}, {"groupCode", "FRONT-DESK"}, {"description", "Front desk"}};
    }
    return device;
}

Reply Simulator::register_device(const RecordedRequest& r) {
    Json device;
    try {
        device = kestro::parse_json(r.body);
    } catch (const kestro::ParseError&) {
        return Reply::json(400, R"({"error": "not json"})");
    }
    if (!device.is_object() || !device.contains("deviceCode") ||
        !device["peripherals"].is_array()) {
        return Reply::json(400, R"({"error": "not a device"})");
    }
    const std::string username = "device-" + device["deviceCode"].get<std::string>().substr(0, 8);
    device["registered"] = true;
    device["deviceId"] = static_cast<int>(devices_.size() + 100);
    device["customer"] =
        Json{{"company", "Kestro Demo"}, {"code", "DEMO"}, {"name", "Demo Ltd"}, {"customerId", 1}};
    device = assigned_view(device);
    const std::string password = random_hex(32);
    devices_[username] = {password_digest(password), device};
    save_devices();
    if (hostile_) {
        device["description"] = hostile_text(0);
        device["customer"]["company"] = hostile_text(1);
        device["assignedUser"] = hostile_person(0);
    }
    Json view = Json::object();
    view["devicePassword"] = password;
    view["deviceUsername"] = username;
    view["device"] = device;
    view["deviceSettings"] = hostile_ ? hostile_settings(HOSTILE_SETTINGS, 0) : settings_list();
    std::cout << "registered device " << username << std::endl;
    return envelope("SUCCESS", view);
}

Reply Simulator::heartbeat(const std::string& user, const RecordedRequest& r) {
    const auto it = devices_.find(user);
    if (it == devices_.end())
        return envelope("DEVICE_NOT_REGISTERED", nullptr);
    Json sent;
    try {
        sent = kestro::parse_json(r.body);
    } catch (const kestro::ParseError&) {
        return Reply::json(400, R"({"error": "not json"})");
    }
    Json device = it->second.device;
    for (auto& p : device["peripherals"]) {
        if (p.is_object())
            p["blocked"] = blocked_;
    }
    Json view = Json::object();
    view["devicePassword"] = nullptr;
    view["deviceUsername"] = user;
    view["device"] = device;
    view["deviceSettings"] =
        hostile_ ? hostile_settings(HOSTILE_SETTINGS, ++heartbeats_) : settings_list();
    return envelope("SUCCESS", view);
}

Reply Simulator::face_event(const std::string&, const RecordedRequest& r) {
    Json body;
    try {
        body = kestro::parse_json(r.body);
    } catch (const kestro::ParseError&) {
        return Reply::json(400, R"({"error": "not json"})");
    }
    const Json& data = body["registerEventIdData"];
    if (!data.is_array() || data.empty() || !data[0]["rawData"].is_string() ||
        !kestro::base64_decode(data[0]["rawData"].get<std::string>())) {
        return Reply::json(400, R"({"error": "no image"})");
    }
    if (hostile_)
        return hostile_face_event(body);
    const std::string verdict = verdicts_[next_verdict_++ % verdicts_.size()];
    const auto colon = verdict.find(':');
    const std::string kind = verdict.substr(0, colon);
    const std::string detail = colon == std::string::npos ? "" : verdict.substr(colon + 1);
    if (kind == "CHECKIN" || kind == "CHECKOUT" || kind == "ACCESS") {
        const PersonInfo* person = &PEOPLE[0];
        for (const auto& p : PEOPLE) {
            if (p.id == detail)
                person = &p;
        }
        Json report = Json::object();
        report["eventLog"] = Json{{"person", Json{{"personId", 10},
                                                  {"systemId", person->id},
                                                  {"firstName", person->first},
                                                  {"lastName", person->last},
                                                  {"employeeCode", person->code},
                                                  {"syncState", "SYNCED"},
                                                  {"modifiedAt", "2026-01-01 08:00:00"}}},
                                  {"deleted", false},
                                  {"eventType", kind},
                                  {"eventTimeZone", body.value("timezone", 0)},
                                  {"eventTime", utc_now_text()},
                                  {"eventId", ++event_id_}};
        report["workHourSummary"] = Json{{"workedSecondsOfTheMonth", 3600 * 40},
                                         {"workedSecondsOfTheWeek", 3600 * 8},
                                         {"workedSecondsOfTheDay", 0}};
        report["errorEventId"] = -1;
        report["unidentifiedEventlogView"] = nullptr;
        record_event(body, event_id_);
        return envelope("SUCCESS", report);
    }
    record_event(body, ++event_id_);
    if (kind == "FAILED_TO_EXTRACT") {
        return envelope(kind, Json{{"eventLog", nullptr},
                                   {"errorEventId", event_id_},
                                   {"unidentifiedEventlogView", Json{{"errorEventType", detail}}}});
    }
    return envelope(kind, nullptr);
}

Reply Simulator::hostile_face_event(const Json& body) {
    const std::size_t turn = hostile_events_++;
    record_event(body, ++event_id_);
    Json report = Json::object();
    report["eventLog"] =
        Json{{"person", hostile_person(turn)}, {"deleted", false},
             {"eventType", "CHECKIN"},         {"eventTimeZone", body.value("timezone", 0)},
             {"eventTime", utc_now_text()},    {"eventId", event_id_}};
    report["errorEventId"] = -1;
    report["unidentifiedEventlogView"] = nullptr;
    Json reply = Json::object();
    reply["statusCode"] = "SUCCESS";
    reply["statusDescription"] = hostile_text(turn + 1);
    switch (turn % 4) {
        case 0:
            reply["returnValue"] = report;
            break;
        case 1:
            reply["statusCode"] = "NO_MATCH_FOUND\n" + std::string(FORGED_LINE) + " refusal";
            reply["returnValue"] = nullptr;
            break;
        case 2:
            report["eventLog"]["eventType"] = "CHECKIN" + hostile_text(4);
            reply["returnValue"] = report;
            break;
        default:
            reply["statusCode"] = "FAILED_TO_EXTRACT";
            reply["returnValue"] =
                Json{{"eventLog", nullptr},
                     {"errorEventId", event_id_},
                     {"unidentifiedEventlogView", Json{{"errorEventType", hostile_text(4)}}}};
            break;
    }
    return Reply::json(200, kestro::to_json_text(reply));
}

// The device's tokens stay in tokens_, so its next heartbeat passes the token check and is told
// DEVICE_NOT_REGISTERED. Erasing a name that is gone does nothing, so a repeated call succeeds
// too.
Reply Simulator::unregister(const std::string& user, const RecordedRequest&) {
    devices_.erase(user);
    save_devices();
    return envelope("SUCCESS", nullptr);
}

Reply Simulator::thumbnail(const std::string&, const RecordedRequest& r) {
    if (hostile_)
        return envelope("SUCCESS", hostile_thumbnail(hostile_thumbnails_++));
    const std::string rest = r.path.substr(22);
    const std::string id = rest.substr(0, rest.find('/'));
    for (const auto& p : PEOPLE) {
        if (p.id == id)
            return envelope("SUCCESS", thumbnail_base64(p));
    }
    return envelope("NO_MATCH_FOUND", nullptr);
}

Reply Simulator::id_data(const std::string&, const RecordedRequest&) {
    return envelope("SUCCESS", Json::object());
}

// Relies on face_event having checked that the first entry holds rawData as a string. The picture
// is kept as a hash of its base64 text, enough to tell whether two events of one run sent the same
// picture.
void Simulator::record_event(const Json& body, int event_id) {
    const auto& data = body["registerEventIdData"];
    const std::string picture = data[0]["rawData"].get<std::string>();
    Json line = Json{{"eventId", event_id},
                     {"time", body.value("time", "")},
                     {"timezone", body.value("timezone", 0)},
                     {"picture", std::to_string(std::hash<std::string>{}(picture))}};
    events_.push_back(line);
    if (files_.events.empty())
        return;
    std::ofstream out(files_.events, std::ios::app);
    out << kestro::to_json_text(line) << "\n";
}

namespace {

// The JSON of `path`; absent when there is no file, or (with a line on
// standard error) when it is not JSON.
std::optional<Json> read_json_file(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    try {
        return kestro::parse_json(text.str());
    } catch (const kestro::ParseError& e) {
        std::cerr << "attendance-sim: " << path << " ignored: " << e.what() << std::endl;
        return std::nullopt;
    }
}

// Owner-only, replaced whole: a crash leaves the old file or the new one.
void write_json_file(const std::string& path, const Json& value) {
    const std::string temp = path + ".tmp";
    {
        // The mask applies when the file is created and belongs to the whole process, so it is put
        // back right after the open.
        const mode_t old_mask = ::umask(077);
        std::ofstream out(temp, std::ios::trunc);
        ::umask(old_mask);
        out << kestro::to_json_text(value);
        // After a failed write the rename is skipped and the old file stays. The block closes the
        // stream before the temporary file takes the real name.
        if (!out.flush())
            return;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
}

}  // namespace

void Simulator::load_tokens() {
    const auto saved = read_json_file(files_.tokens);
    if (!saved)
        return;
    try {
        for (const auto& [token, grant] : saved->items())
            tokens_[token] = {grant.at(0).get<std::string>(), grant.at(1).get<std::string>()};
    } catch (const std::exception& e) {
        std::cerr << "attendance-sim: " << files_.tokens << " ignored: " << e.what() << std::endl;
        // An entry of the wrong shape throws halfway through, so the tokens read before it are
        // dropped too: the file counts whole or not at all.
        tokens_.clear();
    }
}

// Takes no lock of its own, because token calls it with mutex_ held. Each token maps to [kind,
// user], the order load_tokens reads back.
void Simulator::save_tokens() const {
    if (files_.tokens.empty())
        return;
    Json saved = Json::object();
    for (const auto& [token, grant] : tokens_)
        saved[token] = Json::array({grant.first, grant.second});
    write_json_file(files_.tokens, saved);
}

void Simulator::load_devices() {
    const auto saved = read_json_file(files_.devices);
    if (!saved)
        return;
    try {
        for (const auto& [username, entry] : saved->items()) {
            devices_[username] = {entry.at("passwordDigest").get<std::string>(),
                                  entry.at("device")};
        }
    } catch (const std::exception& e) {
        std::cerr << "attendance-sim: " << files_.devices << " ignored: " << e.what() << std::endl;
        devices_.clear();
    }
}

// register_device and unregister call this under the lock held by answer. The whole map is
// rewritten, so an erased device leaves the file as well.
void Simulator::save_devices() const {
    if (files_.devices.empty())
        return;
    Json saved = Json::object();
    for (const auto& [username, entry] : devices_) {
        saved[username] = Json{{"passwordDigest", entry.password_digest}, {"device", entry.device}};
    }
    write_json_file(files_.devices, saved);
}

}  // namespace sim
