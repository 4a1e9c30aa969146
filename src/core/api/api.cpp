#include "core/api/api.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <ctime>
#include <tuple>

#include "core/config/preference.h"
#include "core/model/outside_text.h"
#include "core/state/server_clock.h"
#include "core/util/base64.h"
#include "core/util/time_util.h"

namespace kestro {

namespace {

std::string connect_message(const std::string& server_url) {
    return "Failed to connect to " + server_url;
}

// Lets http::Failure pass through: the two callers map it to their own exceptions and log it
// differently.
http::Response send(const std::string& server_url, const std::string& api,
                    const std::string& method, const http::Fields& headers, const std::string& body,
                    const http::CallOptions& options) {
    http::Request request;
    request.method = method;
    // Joined as they are: a base URL ending in "/" gives a double slash.
    request.url = server_url + "/" + api;
    request.headers = headers;
    request.body = body;
    request.options = options;
    return http::perform(request);
}

// Names only the status and the content type, so the text of a foreign page does not end up in the
// log.
std::string reply_description(const http::Response& response) {
    return "the reply is not the server's: HTTP " + std::to_string(response.status) + " " +
           http::printable_content_type(response.content_type);
}

// Every status from 400 up becomes DeviceNotRegistered, whatever its cause: a 503 is thrown as
// "Invalid Token" too. The status and the api name travel along so that refusal_of() can tell the
// cases apart.
void check_status(const http::Response& response, const std::string& api) {
    if (response.status >= 400) {
        spdlog::warn("Failed to make API call : {}  HTTP Status: {}", api, response.status);
        // A proxy's page in front of the server says more than its status.
        if (!response.content_type.empty() && !http::is_json_type(response.content_type))
            spdlog::info("{}: {}", api, reply_description(response));
        throw DeviceNotRegistered("Invalid Token", response.status, api, response.retry_after);
    }
}

// A token's lifetime from the server's expires_in. Negative, not finite or
// not a number: none at all (renewed before the next call). At most a
// year: no server value can overflow the clock's duration.
std::chrono::system_clock::duration token_lifetime(double expires_in_s) {
    constexpr double MAX_LIFETIME_S = 365.0 * 24 * 3600;
    // Written as a negated comparison because NaN compares false with everything: it lands here,
    // while a test for <= 0 would let it through.
    if (!(expires_in_s > 0))
        return {};
    // The cap is 31,536,000 s. An expires_in of 3600 stays 3600, and positive infinity is cut to
    // the cap as well.
    const double seconds = std::min(expires_in_s, MAX_LIFETIME_S);
    return std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double>(seconds));
}

// These two kinds are passed on without a log line; the callers log the name of the other kinds
// before they throw.
bool is_connection_failure(http::FailureKind kind) {
    return kind == http::FailureKind::timeout || kind == http::FailureKind::could_not_connect;
}

}  // namespace

// Sorts a refusal by whether the server may have recorded the event. The order of the tests
// matters: a 500 from oauth/token is not_handled, while the same 500 from the event call is
// unconfirmed.
Refusal refusal_of(const DeviceNotRegistered& e) {
    const long status = e.status();
    // No registration, no credentials, or the token request refused: the
    // face event never went out.
    if (status == 0 || e.api() == "oauth/token")
        return Refusal::not_handled;
    // With these the server turned the request away instead of acting on it. 503 has to be picked
    // out here, before the test for 500 and above.
    if (status == 401 || status == 408 || status == 429 || status == 503)
        return Refusal::not_handled;
    // The failure may have come after the event was recorded, so a 500, 502 or 504 settles nothing
    // either way.
    if (status >= 500)
        return Refusal::unconfirmed;
    return Refusal::refused;
}

namespace detail {
// Used once the request has gone out, so the exception is built without the mark that nothing was
// sent. It does not return, which is why callers need no return value after it.
void fail_unusable_reply(const std::string& server_url, const std::string& api,
                         const std::string& kind) {
    spdlog::error("Failed to call API {} {}", api, kind);
    throw CannotConnectServer(connect_message(server_url));
}
}  // namespace detail

Json call_server_api_json(const std::string& server_url, const std::string& api,
                          const std::string& method, const http::Fields& headers,
                          const std::optional<std::string>& data,
                          const http::CallOptions& options) {
    http::Response response;
    try {
        // Absent data is sent as an empty body.
        response = send(server_url, api, method, headers, data.value_or(""), options);
    } catch (const http::Failure& failure) {
        if (is_connection_failure(failure.kind())) {
            // A time-out can strike before or after the request went out, so the second argument
            // follows the failure: true only when nothing was sent and a repeat cannot record
            // anything twice.
            throw CannotConnectServer(connect_message(server_url), !failure.request_sent());
        }
        if (!failure.request_sent()) {  // the secure handshake failed, say
            spdlog::error("Failed to call API {} {}", api, http::kind_name(failure.kind()));
            throw CannotConnectServer(connect_message(server_url), true);
        }
        // Only failures after the request went out get this far, and the call throws, so response
        // is filled from here on.
        detail::fail_unusable_reply(server_url, api, http::kind_name(failure.kind()));
    }
    // The status is judged before the body: an error page that is not JSON gives
    // DeviceNotRegistered, not NotTheServersReply.
    check_status(response, api);
    try {
        return parse_json(response.body);
    } catch (const ParseError&) {
        // A proxy's or a captive portal's page: the server may or may not
        // have had the request, and it was reached, whatever answered.
        const std::string reply = reply_description(response);
        spdlog::error("Failed to call API {} {}", api, reply);
        throw NotTheServersReply(connect_message(server_url), reply);
    }
}

// returnValue goes through an identity function, so it may be of any JSON type. The ParseError of
// an incomplete envelope is turned into CannotConnectServer, so callers need not handle a further
// exception type.
KestroResponse<Json> call_server_api(const std::string& server_url, const std::string& api,
                                     const std::string& method, const http::Fields& headers,
                                     const std::optional<std::string>& data,
                                     const http::CallOptions& options) {
    const Json reply = call_server_api_json(server_url, api, method, headers, data, options);
    try {
        return make_response<Json>(
            reply, [](const Json& value) { return value; }, true);
    } catch (const ParseError&) {
        detail::fail_unusable_reply(server_url, api, "missing key");
    }
}

// Takes the same path as call_server_api_json(), but with a form body and quieter logging, and a
// reply that is not JSON is a plain CannotConnectServer. A status from 400 up still leaves as
// DeviceNotRegistered, with the api name that refusal_of() looks for.
Json call_server_token_api(const std::string& server_url, const std::string& api,
                           const std::string& method, const http::Fields& headers,
                           const http::Fields& form, const http::CallOptions& options) {
    http::Response response;
    try {
        response = send(server_url, api, method, headers, http::form_encode(form), options);
    } catch (const http::Failure& failure) {
        if (is_connection_failure(failure.kind())) {
            throw CannotConnectServer(connect_message(server_url), !failure.request_sent());
        }
        spdlog::info("Failed to get Token {}", http::kind_name(failure.kind()));
        throw CannotConnectServer(connect_message(server_url), !failure.request_sent());
    }
    check_status(response, api);
    try {
        return parse_json(response.body);
    } catch (const ParseError&) {
        spdlog::info("Failed to get Token {}", "reply is not JSON");
        throw CannotConnectServer(connect_message(server_url));
    }
}

DataService::DataService(Session& session, http::CallOptions options, Clocks clocks)
    : session_(session), options_(std::move(options)), clocks_(std::move(clocks)) {}

// A call already prepared has its own reference to the token and finished headers, so it carries
// on with the old one.
void DataService::reset() {
    token_.store(nullptr);
}

// Returns a copy, which stays valid when the token is replaced.
Json DataService::get_token() {
    return held_token().first->reply;
}

std::pair<std::shared_ptr<const DataService::Token>, bool> DataService::held_token() {
    if (!session_.registered())
        throw DeviceNotRegistered("Device not registered");
    auto held = token_.load();
    if (held && held->expire - clocks_.wall() >= std::chrono::seconds(60))
        return {held, false};

    const auto view = session_.device_view();
    // Without credentials (a locked keyring) a login is pointless: nothing is sent.
    if (view && view->deviceUsername.is_null() && view->devicePassword.is_null())
        throw DeviceNotRegistered("Device credentials unavailable");
    const auto text = [](const Json& value) {
        return value.is_string() ? value.get<std::string>() : std::string();
    };
    const http::Fields form = {
        {"grant_type", "password"},
        {"username", view ? text(view->deviceUsername) : ""},
        {"password", view ? text(view->devicePassword) : ""},
    };
    const http::Fields headers = {
        {"Content-Type", "application/x-www-form-urlencoded"},
        {"Authorization", "Basic " + base64_encode(preference::device_client_id() + ":")},
    };
    Json reply = call_server_token_api(session_.server_url().value_or(""), "oauth/token", "POST",
                                       headers, form, options_);
    const auto received = clocks_.wall();
    const Json& expires_in = member(reply, "expires_in");
    if (!expires_in.is_number())
        throw TokenError("token reply has no expires_in");
    const auto lifetime = token_lifetime(expires_in.get<double>());
    held = std::make_shared<const Token>(Token{std::move(reply), received + lifetime});
    token_.store(held);
    return {held, true};
}

void DataService::drop_token(const std::shared_ptr<const Token>& refused) {
    // Only the refused one: a token another call has renewed meanwhile stays.
    auto expected = refused;
    // Compares the pointers, not the token texts. On a mismatch it overwrites its first argument,
    // hence the local copy.
    token_.compare_exchange_strong(expected, nullptr);
}

DataService::Call DataService::prepare() {
    Call call;
    call.view = session_.device_view();
    // Stricter than held_token(), which goes on with empty credentials when there is no device
    // view.
    if (!session_.registered() || !call.view) {
        throw DeviceNotRegistered("Device not registered");
    }
    // A refusal by the token endpoint is not caught: it passes on with the api name "oauth/token",
    // which refusal_of() reads as not handled.
    try {
        std::tie(call.token, call.fresh_token) = held_token();
    } catch (const CannotConnectServer& e) {
        // Only the token request went out: the call itself never left.
        throw CannotConnectServer(e.what(), true);
    }
    // Checked here and not in held_token(), so get_token() hands out a reply even if it lacks this
    // key.
    const Json& access = member(call.token->reply, "access_token");
    if (!access.is_string())
        throw TokenError("token reply has no access_token");
    call.server_url = session_.server_url().value_or("");
    call.headers = {{"Content-Type", "application/json"},
                    {"Authorization", "Bearer " + access.get<std::string>()}};
    return call;
}

template <typename Send>
auto DataService::with_token(Send send) {
    Call call = prepare();
    try {
        auto reply = send(call);
        answered_.notify();
        return reply;
    } catch (const DeviceNotRegistered& e) {
        // A server that restarted without the tokens it issued, or revoked
        // them, refuses a held token that has not expired: a new one from the
        // stored credentials, and the call once more. A refused call recorded
        // nothing, so nothing is sent twice.
        if (e.status() != 401 || call.fresh_token)
            throw;
        spdlog::info("The server refused the held access token: a new one is requested");
        drop_token(call.token);
    }
    call = prepare();
    auto reply = send(call);
    answered_.notify();
    return reply;
}

Json DataService::capture_peripheral(const std::shared_ptr<const DeviceView>& view,
                                     const std::string& peripheral_type) const {
    if (view && view->device) {
        for (const auto& p : view->device->peripherals) {
            if (p && p->peripheralType == peripheral_type)
                return p->to_json();
        }
    }
    return nullptr;
}

// The picture has to arrive base64-encoded. Time and timezone are written unchanged, so an earlier
// capture keeps its own.
std::string DataService::face_event_body(const std::string& time, long timezone,
                                         const std::string& image_base64, const Json& peripheral) {
    Json id_data = Json::object();
    id_data["idDataSubType"] = "FACE";
    id_data["rawData"] = image_base64;
    id_data["peripheral"] = peripheral;
    Json body = Json::object();
    body["time"] = time;
    body["timezone"] = timezone;
    body["lat"] = -1000;
    body["lon"] = -1000;
    body["address"] = nullptr;
    body["bypass"] = "";
    body["eventType"] = nullptr;
    body["registerEventIdData"] = Json::array({std::move(id_data)});
    return to_json_text(body);
}

// Works on a copy, so the caller's device keeps its full list. Empty entries and those whose
// connected is anything but true are left out.
std::string DataService::device_body(const Device& device) {
    Device copy = device;
    std::erase_if(copy.peripherals,
                  [](const std::optional<Peripheral>& p) { return !p || p->connected != true; });
    return to_json_text(copy.to_json());
}

std::chrono::system_clock::time_point DataService::punch_now() const {
    const auto now = clocks_.wall();
    return options_.server_clock ? now + options_.server_clock->correction() : now;
}

KestroResponse<std::optional<EventReport>> DataService::register_event(
    const Bytes& image, const std::string& peripheral_type, const std::function<bool()>& written) {
    // The lambda runs again on a repeat after a 401, so the event then carries the later time.
    return with_token([&](const Call& call) {
        // The time is taken once the token is there.
        return send_face_event(call, image, peripheral_type, local_time_text(punch_now()),
                               standard_utc_offset_seconds(), written);
    });
}

KestroResponse<std::optional<EventReport>> DataService::register_event_at(
    const Bytes& image, const std::string& peripheral_type, const std::string& time, long timezone,
    const std::function<bool()>& written) {
    return with_token([&](const Call& call) {
        return send_face_event(call, image, peripheral_type, time, timezone, written);
    });
}

KestroResponse<std::optional<EventReport>> DataService::register_event_at(
    const Bytes& image, const std::string& peripheral_type,
    const std::function<std::string()>& time, long timezone, const std::function<bool()>& written) {
    // time() is called once for each send, so twice when a held token is refused.
    return with_token([&](const Call& call) {
        return send_face_event(call, image, peripheral_type, time(), timezone, written);
    });
}

KestroResponse<std::optional<EventReport>> DataService::send_face_event(
    const Call& call, const Bytes& image, const std::string& peripheral_type,
    const std::string& time, long timezone, const std::function<bool()>& written) {
    const std::string body = face_event_body(time, timezone, base64_encode(image),
                                             capture_peripheral(call.view, peripheral_type));
    // Without a callback the common options apply unchanged, including a before_request they may
    // already hold.
    if (!written) {
        return call_server_api_as<EventReport>(call.server_url, "api/device/v5/registerevent",
                                               "POST", call.headers, body, options_);
    }
    // A copy for this request alone: set in options_, the callback would also run for token
    // requests and other calls.
    http::CallOptions options = options_;
    options.before_request = written;
    return call_server_api_as<EventReport>(call.server_url, "api/device/v5/registerevent", "POST",
                                           call.headers, body, options);
}

KestroResponse<std::optional<EventReport>> DataService::record_event_id_data(
    const std::string& peripheral_type, const Eventlog& eventlog, const Bytes& image) {
    return with_token([&](const Call& call) {
        Json body = Json::object();
        body["eventlog"] = eventlog.to_json();
        body["peripheral"] = capture_peripheral(call.view, peripheral_type);
        body["idDataSubType"] = peripheral_type;
        body["rawData"] = base64_encode(image);
        // A string id goes into the path without its quotes, anything else as JSON text: "abc"
        // gives eventlog/abc/iddata, the number 42 gives eventlog/42/iddata.
        const std::string id = eventlog.eventId.is_string() ? eventlog.eventId.get<std::string>()
                                                            : to_json_text(eventlog.eventId);
        return call_server_api_as<EventReport>(call.server_url,
                                               "api/device/v5/eventlog/" + id + "/iddata", "POST",
                                               call.headers, to_json_text(body), options_);
    });
}

KestroResponse<std::optional<EventReport>> DataService::record_unidentified_event_id_data(
    const std::string& unidentified_event_id, const std::string& peripheral_type,
    const Bytes& image) {
    // The body has no event of its own: the id in the path alone says which one the picture
    // belongs to.
    return with_token([&](const Call& call) {
        Json body = Json::object();
        body["peripheral"] = capture_peripheral(call.view, peripheral_type);
        body["idDataSubType"] = peripheral_type;
        body["rawData"] = base64_encode(image);
        return call_server_api_as<EventReport>(
            call.server_url, "api/device/v5/unidentified/" + unidentified_event_id + "/iddata",
            "POST", call.headers, to_json_text(body), options_);
    });
}

KestroResponse<DeviceView> DataService::update_device(const Device& device) {
    return with_token([&](const Call& call) {
        return call_server_api_as<DeviceView>(call.server_url, "api/device/v5", "POST",
                                              call.headers, device_body(device), options_);
    });
}

// Only tells the server: the session and the held token are left as they are.
KestroResponse<std::optional<Device>> DataService::unregister() {
    return with_token([&](const Call& call) {
        return call_server_api_as<Device>(call.server_url, "api/device/v5/unregister", "POST",
                                          call.headers, std::string(), options_);
    });
}

// Goes through call_server_api(), so a reply without returnValue is an error here, while the calls
// that read a record take it as null.
KestroResponse<Json> DataService::get_person_thumbnail(const std::string& system_id) {
    return with_token([&](const Call& call) {
        return call_server_api(call.server_url,
                               "api/device/v5/person/" + path_segment(system_id) + "/thumbnail",
                               "GET", call.headers, std::nullopt, options_);
    });
}

}  // namespace kestro
