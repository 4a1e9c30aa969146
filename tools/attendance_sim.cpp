// A stand-in for the attendance server on this machine: HTTPS on 127.0.0.1
// with its own CA, and a UDP discovery responder on loopback. It answers the
// registration, token, heartbeat, face-event, thumbnail and unregister calls
// as the server does, checks what the server checks, and keeps a log of every
// request for tests (GET /_sim/requests).
//
//   attendance-sim [--dir DIR] [--port 9999] [--discovery-port 35892]
//                  [--token 12345678] [--setting KEY=VALUE]... [--assign user|group|none]
//
// Control (not logged): GET /_sim/requests, POST /_sim/clear,
// POST /_sim/settings {"KEY": "VALUE"|null...}, POST /_sim/block {"blocked": bool},
// POST /_sim/mode {"mode": "normal"|"slow"|"refuse"|"drop", "delay_ms": N},
// POST /_sim/verdicts ["CHECKIN:alice", "NO_MATCH_FOUND", "FAILED_TO_EXTRACT:BAD_LIGHTING"...]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <sys/stat.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/model/json_text.h"
#include "core/util/base64.h"
#include "testing/https_server.h"

using kestro::Json;
using kestro::test::HttpsServer;
using kestro::test::RecordedRequest;
using kestro::test::Reply;

namespace {

// Set by main once a signal has arrived and polled by the discovery thread, hence atomic.
std::atomic<bool> stopping = false;

// The colour is in OpenCV's order, blue, green, red. It fills the background of the person's
// thumbnail.
struct PersonInfo {
    std::string id, first, last, code;
    cv::Scalar colour;
};

// The ids are what a verdict such as "CHECKIN:bob" names. The first entry also stands in for an id
// that is not in the list, so the list must not be empty.
const std::vector<PersonInfo> PEOPLE = {
    {"alice", "Alice", "Martin", "E1001", cv::Scalar(176, 98, 30)},
    {"bob", "Bob", "Okafor", "E1002", cv::Scalar(107, 121, 60)},
    {"carol", "Carol", "Nguyen", "E1003", cv::Scalar(48, 173, 214)},
};

// The engine is shared and has no lock of its own. Both callers, token() and register_device(),
// run with the simulator's mutex held, and a new caller must do the same.
std::string random_hex(std::size_t n) {
    static std::mt19937_64 engine{std::random_device{}()};
    static const char* HEX = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += HEX[engine() % 16];
    return out;
}

// Decodes one form name or value: '+' is a space and "%41" is 'A'. A '%' with fewer than two
// characters after it, as in "50%", is copied as it stands.
std::string url_decode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits at '&' and '=' first and decodes afterwards, so an encoded "%26" inside a value does not
// end it. A piece without '=' is skipped, and of two fields with the same name the last one wins.
std::map<std::string, std::string> form_fields(const std::string& text) {
    std::map<std::string, std::string> fields;
    std::size_t pos = 0;
    // For "a=1" the end is 3 and pos becomes 4, past the size, which ends the loop. Empty text
    // makes one pass with an empty pair and adds nothing.
    while (pos <= text.size()) {
        auto end = text.find('&', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string pair = text.substr(pos, end - pos);
        const auto eq = pair.find('=');
        if (eq != std::string::npos)
            fields[url_decode(pair.substr(0, eq))] = url_decode(pair.substr(eq + 1));
        pos = end + 1;
    }
    return fields;
}

// A server keeps a digest of a device's password, not the password.
std::string password_digest(const std::string& password) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(password.data(), password.size(), digest, &size, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        // High half first, then low: the byte 0xA7 gives "a7", so the 32 bytes of SHA-256 become
        // 64 characters. The bytes must be unsigned, or the shift could give a negative index.
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

// The text is in UTC and carries no zone mark; the face event it goes into has the kiosk's offset
// in a field beside it.
std::string utc_now_text() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &utc);
    return buf;
}

// Draws a simple portrait, so no image files are needed: a head, shoulders and the initials, "AM"
// for Alice Martin, as a JPEG in base64.
std::string thumbnail_base64(const PersonInfo& person) {
    cv::Mat image(160, 160, CV_8UC3, person.colour);
    cv::circle(image, {80, 62}, 30, cv::Scalar(245, 245, 245), cv::FILLED, cv::LINE_AA);
    // Image y grows downwards, so the angles from 180 to 360 are the upper half of the ellipse.
    // Its centre is on the bottom edge, which leaves only the shoulders visible.
    cv::ellipse(image, {80, 160}, {58, 52}, 0, 180, 360, cv::Scalar(245, 245, 245), cv::FILLED,
                cv::LINE_AA);
    const std::string initials = person.first.substr(0, 1) + person.last.substr(0, 1);
    cv::putText(image, initials, {12, 30}, cv::FONT_HERSHEY_SIMPLEX, 0.8, cv::Scalar(255, 255, 255),
                2, cv::LINE_AA);
    std::vector<std::uint8_t> jpeg;
    cv::imencode(".jpg", image, jpeg, {cv::IMWRITE_JPEG_QUALITY, 90});
    return kestro::base64_encode(jpeg);
}

// Wraps a value the way the device calls answer. A refusal such as NO_MATCH_FOUND still travels
// with HTTP 200 unless `http` says otherwise; the client has to read statusCode.
Reply envelope(const std::string& status, const Json& value, int http = 200) {
    Json body = Json::object();
    body["statusDescription"] = status == "SUCCESS" ? "Operation successful" : status;
    body["returnValue"] = value;
    body["statusCode"] = status;
    return Reply::json(http, kestro::to_json_text(body));
}

// Holds the whole state of the simulated server behind one mutex. handle() takes each request
// through the control paths, the log, the fault mode, the token check and then the call itself. A
// kiosk first gets a registration token, registers with it to receive a user name and password,
// and trades those for a device token that the other calls need. The mutex is not recursive:
// token() and control() lock it themselves, while register_device(), heartbeat() and face_event()
// rely on the lock handle() already holds.
class Simulator {
  public:
    // Registered devices are kept in devices_file (when given), so a kiosk
    // registered with an earlier run of the simulator stays registered.
    Simulator(std::string token, Json settings, std::string assign, std::string devices_file = {})
        : registration_token_(std::move(token)),
          settings_(std::move(settings)),
          assign_(std::move(assign)),
          devices_file_(std::move(devices_file)) {
        load_devices();
        // Face events take these in turn and start over after the last, so the ninth event gets
        // the first verdict again.
        verdicts_ = {"CHECKIN:alice",
                     "CHECKIN:bob",
                     "NO_MATCH_FOUND",
                     "CHECKOUT:alice",
                     "FAILED_TO_EXTRACT:BAD_LIGHTING",
                     "CHECKIN:carol",
                     "CHECKOUT:bob",
                     "SPOOF_DETECTED"};
    }

    Reply handle(const RecordedRequest& request) {
        // Like most web servers, "//oauth/token" is "/oauth/token": a base URL
        // with a trailing slash gives a double one.
        RecordedRequest r = request;
        std::string path;
        path.reserve(r.path.size());
        for (const char c : r.path) {
            if (c != '/' || path.empty() || path.back() != '/')
                path += c;
        }
        r.path = std::move(path);
        // Control calls leave before the log and the fault mode, so a test can still switch the
        // mode back while the simulator drops everything else.
        if (r.path.rfind("/_sim/", 0) == 0)
            return control(r);
        {
            std::lock_guard lock(mutex_);
            // Logs the request as it came, not the copy with the slashes joined, so a test can see
            // the path the kiosk really sent. Requests that are then dropped or refused are logged
            // too.
            log_.push_back(request);
        }
        std::string mode;
        int delay = 0;
        {
            // The mode is copied and the lock released before the sleep below; a slow answer would
            // otherwise hold up the control calls and the other requests as well.
            std::lock_guard lock(mutex_);
            mode = mode_;
            delay = delay_ms_;
        }
        if (mode == "drop")
            return Reply::dropped();
        if (mode == "refuse")
            return Reply::json(503, R"({"error": "refused"})");
        if (mode == "slow")
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));

        // Must come before the lock taken further down, since token() locks the same mutex. It
        // also needs no bearer token, being the call that gives one out.
        if (r.method == "POST" && r.path == "/oauth/token")
            return token(r);
        const std::string auth = r.header("Authorization");
        if (auth.rfind("Bearer ", 0) != 0)
            return Reply::json(401, R"({"error": "unauthorized"})");
        const std::string bearer = auth.substr(7);
        // Held until the answer is built, so the token entry, the device list and the verdict
        // counter cannot change halfway through a call.
        std::lock_guard lock(mutex_);
        const auto grant = tokens_.find(bearer);
        if (grant == tokens_.end())
            return Reply::json(401, R"({"error": "invalid_token"})");
        const auto& [kind, user] = grant->second;
        // A registration token opens the registration call and nothing else. This comes before the
        // Content-Type check, so registering is not subject to it.
        if (kind == "registration") {
            if (r.method == "POST" && r.path == "/api/device/v5")
                return register_device(r);
            return Reply::json(403, R"({"error": "registration token"})");
        }
        if (r.header("Content-Type") != "application/json")
            return Reply::json(415, "{}");
        if (r.method == "POST" && r.path == "/api/device/v5")
            return heartbeat(user, r);
        if (r.method == "POST" && r.path == "/api/device/v5/registerevent")
            return face_event(r);
        if (r.method == "POST" && r.path == "/api/device/v5/unregister") {
            // The device token stays in tokens_, so a later heartbeat with it passes the token
            // check and is told DEVICE_NOT_REGISTERED instead of getting a 401.
            devices_.erase(user);
            save_devices();
            return envelope("SUCCESS", nullptr);
        }
        if (r.method == "GET" && r.path.rfind("/api/device/v5/person/", 0) == 0) {
            // 22 is the length of "/api/device/v5/person/". For a rest of "alice/thumbnail" the id
            // is "alice"; without a further slash, find gives npos and the whole rest is the id.
            const std::string rest = r.path.substr(22);
            const std::string id = rest.substr(0, rest.find('/'));
            for (const auto& p : PEOPLE) {
                if (p.id == id)
                    return envelope("SUCCESS", thumbnail_base64(p));
            }
            return envelope("NO_MATCH_FOUND", nullptr);
        }
        if (r.method == "POST" && r.path.find("/iddata") != std::string::npos)
            return envelope("SUCCESS", Json::object());
        return Reply::json(404, R"({"error": "not found"})");
    }

  private:
    // Gives out both kinds of token, told apart by the client name in the Basic header. The
    // onboarding client sends its fields in the query string and gets a registration token; the
    // device client sends them as a form body and gets a token tied to its user name. Tokens are
    // kept in memory only, so after a restart a kiosk has to ask for a new one.
    Reply token(const RecordedRequest& r) {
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
            tokens_[access] = {"registration", ""};
            // The token goes into the JSON text without escaping, which works because a fixed
            // prefix and hex digits contain nothing that JSON would escape.
            return Reply::json(200, R"({"access_token": ")" + access +
                                        R"(", "token_type": "bearer", "expires_in": 300})");
        }
        if (auth == device && r.header("Content-Type") == "application/x-www-form-urlencoded") {
            const auto f = form_fields(r.body);
            const auto it = devices_.find(f.count("username") ? f.at("username") : "");
            // The order matters: the entry is looked into only after the test against end() has
            // shown that the user name exists.
            if (f.count("grant_type") == 0 || f.at("grant_type") != "password" ||
                it == devices_.end() || f.count("password") == 0 ||
                it->second.password_digest != password_digest(f.at("password"))) {
                return Reply::json(401, R"({"error": "invalid_grant"})");
            }
            const std::string access = "dev-" + random_hex(24);
            tokens_[access] = {"device", it->first};
            return Reply::json(
                200, R"({"access_token": ")" + access +
                         R"(", "token_type": "bearer", "expires_in": 3600, "scope": "device"})");
        }
        return Reply::json(401, R"({"error": "invalid_client"})");
    }

    // Turns the key-to-value object into the list of key and value pairs that registration and
    // heartbeat answers carry. A null value is passed on as null.
    Json settings_list() const {
        Json list = Json::array();
        for (const auto& [key, value] : settings_.items()) {
            list.push_back(Json{{"settingValue", value}, {"settingKey", key}});
        }
        return list;
    }

    // Adds the assignment chosen at start-up to a copy of the device; a value other than "user" or
    // "group" adds nothing. It is applied on registration only, so a device loaded from the file
    // keeps the assignment it was saved with.
    Json assigned_view(Json device) const {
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

    // Stores the device under a name made from the start of its code and answers with a fresh
    // password. The answer is the only place the plain password appears, as just its digest is
    // kept. Called with the mutex held.
    Reply register_device(const RecordedRequest& r) {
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
        // Registering the same code again gives the same name and overwrites the entry, so the
        // password from the earlier registration stops working.
        const std::string username =
            "device-" + device["deviceCode"].get<std::string>().substr(0, 8);
        device["registered"] = true;
        device["deviceId"] = static_cast<int>(devices_.size() + 100);
        device["customer"] = Json{
            {"company", "Kestro Demo"}, {"code", "DEMO"}, {"name", "Demo Ltd"}, {"customerId", 1}};
        device = assigned_view(device);
        const std::string password = random_hex(32);
        devices_[username] = {password_digest(password), device};
        save_devices();
        Json view = Json::object();
        view["devicePassword"] = password;
        view["deviceUsername"] = username;
        view["device"] = device;
        view["deviceSettings"] = settings_list();
        std::cout << "registered device " << username << std::endl;
        return envelope("SUCCESS", view);
    }

    // Answers with the stored device and the current settings, which is how changes made through
    // the control calls reach the kiosk. Called with the mutex held.
    Reply heartbeat(const std::string& user, const RecordedRequest& r) {
        const auto it = devices_.find(user);
        if (it == devices_.end())
            return envelope("DEVICE_NOT_REGISTERED", nullptr);
        Json sent;
        try {
            sent = kestro::parse_json(r.body);
        } catch (const kestro::ParseError&) {
            return Reply::json(400, R"({"error": "not json"})");
        }
        // A copy, so the blocked marks go into this answer only. The stored device stays as it was
        // registered, and lifting the block shows at the next heartbeat.
        Json device = it->second.device;
        for (auto& p : device["peripherals"]) {
            if (p.is_object())
                p["blocked"] = blocked_;
        }
        Json view = Json::object();
        view["devicePassword"] = nullptr;
        view["deviceUsername"] = user;
        view["device"] = device;
        view["deviceSettings"] = settings_list();
        return envelope("SUCCESS", view);
    }

    // Answers with the next scripted verdict and does not look at who is in the picture; the image
    // only has to be valid base64. Called with the mutex held.
    Reply face_event(const RecordedRequest& r) {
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
        // Counted up only once the request has passed the checks, so a rejected one does not use
        // up a verdict.
        const std::string verdict = verdicts_[next_verdict_++ % verdicts_.size()];
        const auto colon = verdict.find(':');
        // "CHECKIN:alice" gives the kind "CHECKIN" and the detail "alice". Without a colon, npos
        // makes the whole text the kind and the detail stays empty.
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
            return envelope("SUCCESS", report);
        }
        // Here the detail is the reason and not a person: "FAILED_TO_EXTRACT:BAD_LIGHTING" reports
        // BAD_LIGHTING as errorEventType. Kinds not handled above or here are answered with no
        // value at all.
        if (kind == "FAILED_TO_EXTRACT") {
            return envelope(kind,
                            Json{{"eventLog", nullptr},
                                 {"errorEventId", ++event_id_},
                                 {"unidentifiedEventlogView", Json{{"errorEventType", detail}}}});
        }
        return envelope(kind, nullptr);
    }

    // Lets a test read the log and change the simulator's behaviour while it runs. An unknown path
    // and a body of the wrong type both end in 404.
    Reply control(const RecordedRequest& r) {
        std::lock_guard lock(mutex_);
        if (r.path == "/_sim/requests") {
            Json list = Json::array();
            for (const auto& q : log_) {
                // A list of pairs and not an object, so repeated header names and their order
                // survive.
                Json headers = Json::array();
                for (const auto& [k, v] : q.headers)
                    headers.push_back(Json::array({k, v}));
                list.push_back(Json{{"method", q.method},
                                    {"path", q.path},
                                    {"query", q.query},
                                    {"headers", headers},
                                    {"body", q.body}});
            }
            return Reply::json(200, kestro::to_json_text(list));
        }
        Json body;
        try {
            // An empty body becomes null, which is enough for the clear call; the other changes
            // ask for an object or a list.
            body = r.body.empty() ? Json() : kestro::parse_json(r.body);
        } catch (const kestro::ParseError&) {
            return Reply::json(400, "{}");
        }
        if (r.path == "/_sim/clear") {
            log_.clear();
        } else if (r.path == "/_sim/settings" && body.is_object()) {
            // Replaces all the settings and does not merge: a key left out of the body is gone
            // from the next heartbeat.
            settings_ = body;
        } else if (r.path == "/_sim/block" && body.is_object()) {
            blocked_ = body.value("blocked", false);
        } else if (r.path == "/_sim/mode" && body.is_object()) {
            // Fields left out fall back to the defaults, not to the values in force: {"mode":
            // "slow"} alone sets a delay of 0.
            mode_ = body.value("mode", "normal");
            delay_ms_ = body.value("delay_ms", 0);
        } else if (r.path == "/_sim/verdicts" && body.is_array() && !body.empty()) {
            verdicts_.clear();
            for (const auto& v : body)
                verdicts_.push_back(v.get<std::string>());
            // A new list starts from its first entry, so a test knows which verdict its next face
            // event gets.
            next_verdict_ = 0;
        } else {
            return Reply::json(404, "{}");
        }
        return Reply::json(200, R"({"ok": true})");
    }

    // What is kept of a registered kiosk: enough to check its password and to send its device back
    // in a heartbeat.
    struct DeviceEntry {
        std::string password_digest;
        Json device;
    };

    // Runs in the constructor, before requests can arrive, and so takes no lock. A file that is
    // not there is the normal first start.
    void load_devices() {
        if (devices_file_.empty())
            return;
        std::ifstream in(devices_file_);
        if (!in)
            return;
        std::stringstream text;
        text << in.rdbuf();
        try {
            const Json saved = kestro::parse_json(text.str());
            for (const auto& [username, entry] : saved.items()) {
                devices_[username] = {entry.at("passwordDigest").get<std::string>(),
                                      entry.at("device")};
            }
        } catch (const std::exception& e) {
            std::cerr << "attendance-sim: " << devices_file_ << " ignored: " << e.what()
                      << std::endl;
            // All or nothing: entries read before the error are dropped too, so a damaged file
            // never gives half a list.
            devices_.clear();
        }
    }

    // Writes the whole list to a temporary file and renames it over the old one, so a run that is
    // cut short leaves the old or the new list, not a piece of one. Called with the mutex held.
    void save_devices() const {
        if (devices_file_.empty())
            return;
        Json saved = Json::object();
        for (const auto& [username, entry] : devices_) {
            saved[username] =
                Json{{"passwordDigest", entry.password_digest}, {"device", entry.device}};
        }
        const std::string temp = devices_file_ + ".tmp";
        {
            // A file created under this mask is readable by its owner only. The mask belongs to
            // the whole process, so it is put back right after the file is opened.
            const mode_t old_mask = ::umask(077);
            std::ofstream out(temp, std::ios::trunc);
            ::umask(old_mask);
            out << kestro::to_json_text(saved);
            // A failed write returns before the rename and leaves the earlier list in place. The
            // stream also has to close, at the end of this block, before the file is renamed.
            if (!out.flush())
                return;
        }
        std::error_code ec;
        std::filesystem::rename(temp, devices_file_, ec);
    }

    // Guards the fields that requests change or read, from the tokens to the log.
    std::mutex mutex_;
    std::string registration_token_;
    Json settings_;
    std::string assign_;
    std::map<std::string, std::pair<std::string, std::string>> tokens_;  // token -> (kind, user)
    std::string devices_file_;
    std::map<std::string, DeviceEntry> devices_;
    std::vector<std::string> verdicts_;
    std::size_t next_verdict_ = 0;
    int event_id_ = 5000;
    bool blocked_ = false;
    std::string mode_ = "normal";
    int delay_ms_ = 0;
    std::vector<RecordedRequest> log_;
};

// Answers the kiosk's server search on loopback with "Kestro5_<port>".
void discovery_responder(int port, int https_port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // A port already taken ends only this thread; the HTTPS side carries on without discovery.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::cerr << "discovery: cannot bind 127.0.0.1:" << port << std::endl;
        ::close(fd);
        return;
    }
    const std::string reply = "Kestro5_" + std::to_string(https_port);
    char buf[2048];
    while (!stopping) {
        pollfd p{fd, POLLIN, 0};
        // Waits at most 200 ms at a time, so the thread notices `stopping` soon and the join in
        // main does not hang on a quiet socket.
        if (poll(&p, 1, 200) <= 0)
            continue;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const auto n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0)
            continue;
        // The received bytes have no terminating zero, hence the explicit length. Datagrams
        // without the marker get no answer.
        if (std::string(buf, static_cast<std::size_t>(n)).find("Kestro5") == std::string::npos)
            continue;
        sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
    ::close(fd);
}

}  // namespace

// Reads the options, prepares the certificates, then starts the HTTPS server and the discovery
// thread and sleeps until SIGINT or SIGTERM. The order of the steps from the signal mask to the
// threads matters.
int main(int argc, char** argv) {
    std::string dir = std::filesystem::temp_directory_path() / "kestro-sim";
    int port = 9999;
    int discovery_port = 35892;
    std::string token = "12345678";
    std::string assign = "none";
    Json settings = Json::object();
    settings["HIDE_USERLIST"] = "";
    settings["RESULT_DIALOG_TIMEOUT"] = "5";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves `i` past it, so the loop does not read the value as an
        // option. An option at the end without a value exits with 2.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << arg << " needs a value" << std::endl;
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--dir") {
            dir = value();
        } else if (arg == "--port") {
            port = std::stoi(value());
        } else if (arg == "--discovery-port") {
            discovery_port = std::stoi(value());
        } else if (arg == "--token") {
            token = value();
        } else if (arg == "--assign") {
            assign = value();
        } else if (arg == "--setting") {
            const std::string kv = value();
            // Splits at the first '=', so "A=b=c" sets A to "b=c"; without '=' the whole text is
            // the key and the value is empty.
            const auto eq = kv.find('=');
            settings[kv.substr(0, eq)] = eq == std::string::npos ? "" : kv.substr(eq + 1);
        } else {
            std::cerr
                << "usage: attendance-sim [--dir DIR] [--port N] [--discovery-port N] [--token T]"
                   " [--assign user|group|none] [--setting KEY=VALUE]..."
                << std::endl;
            return 2;
        }
    }
    std::filesystem::create_directories(dir);
    // Kept in the folder, so a kiosk that trusts the CA keeps trusting it.
    kestro::test::Pki pki{dir + "/ca.pem", dir + "/server.pem", dir + "/server.key"};
    // Made again when the CA or the key is gone, and a kiosk must then be given the new CA file.
    if (!std::filesystem::exists(pki.ca_file) || !std::filesystem::exists(pki.key_file)) {
        pki = kestro::test::make_test_pki(dir, "Kestro Attend Simulator CA",
                                          {"127.0.0.1", "localhost"});
    }
    // Writing to a connection the client has closed then returns an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before any thread is started here, because new threads inherit the mask. Otherwise
    // the signal could reach another thread and end the process by default, and sigwait would
    // never see it.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Declared before the server, so it is destroyed after it: the handler refers to the simulator
    // and must not outlive it.
    Simulator simulator(token, settings, assign, dir + "/devices.json");
    std::unique_ptr<HttpsServer> listening;
    try {
        listening = std::make_unique<HttpsServer>(pki, static_cast<std::uint16_t>(port));
    } catch (const std::exception& e) {
        std::cerr << "attendance-sim: " << e.what() << " (is another simulator running?)"
                  << std::endl;
        return 1;
    }
    HttpsServer& server = *listening;
    server.set_handler([&](const RecordedRequest& r) { return simulator.handle(r); });
    std::thread discovery(discovery_responder, discovery_port, port);

    std::cout << "Attendance simulator on https://localhost:" << port << "/" << std::endl;
    std::cout << "CA certificate: " << pki.ca_file << std::endl;
    std::cout << "Discovery on 127.0.0.1:" << discovery_port << std::endl;
    std::cout << "Registration token: " << token << std::endl;

    int received = 0;
    sigwait(&signals, &received);
    // Set before the join: the discovery thread leaves its loop only once it sees this.
    stopping = true;
    server.stop();
    discovery.join();
    return 0;
}
