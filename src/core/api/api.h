#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/api/exception/serverconnection.h"
#include "core/api/http_client.h"
#include "core/model/json_text.h"
#include "core/model/model.h"
#include "core/model/view.h"
#include "core/state/session.h"
#include "core/threading/signal.h"
#include "core/util/bytes.h"
#include "core/util/clocks.h"
#include "core/util/time_util.h"

namespace kestro {

// A failure that is neither of the two server failure types: a token reply
// without a usable expiry or access token.
class TokenError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One request to the device interface; returns the parsed reply (status below
// 400) or throws DeviceNotRegistered ("Invalid Token") or CannotConnectServer.
// Failures other than a refusal, an unreachable server or a time-out are
// logged as "Failed to call API <api> <kind>".
Json call_server_api_json(const std::string& server_url, const std::string& api,
                          const std::string& method, const http::Fields& headers,
                          const std::optional<std::string>& data,
                          const http::CallOptions& options = {});

// The envelope with `returnValue` passed on as sent (all three keys required).
KestroResponse<Json> call_server_api(const std::string& server_url, const std::string& api,
                                     const std::string& method, const http::Fields& headers,
                                     const std::optional<std::string>& data,
                                     const http::CallOptions& options = {});

// The envelope with `returnValue` read by Record::from_json, whatever the
// status code says; a missing `returnValue` reads as null.
template <typename Record>
auto call_server_api_as(const std::string& server_url, const std::string& api,
                        const std::string& method, const http::Fields& headers,
                        const std::optional<std::string>& data,
                        const http::CallOptions& options = {});

// The token endpoint: `form` is sent form-encoded; the parsed reply is
// returned as it came.
Json call_server_token_api(const std::string& server_url, const std::string& api,
                           const std::string& method, const http::Fields& headers,
                           const http::Fields& form, const http::CallOptions& options = {});

namespace detail {
[[noreturn]] void fail_unusable_reply(const std::string& server_url, const std::string& api,
                                      const std::string& kind);
}

template <typename Record>
auto call_server_api_as(const std::string& server_url, const std::string& api,
                        const std::string& method, const http::Fields& headers,
                        const std::optional<std::string>& data, const http::CallOptions& options) {
    using Value = decltype(Record::from_json(std::declval<const Json&>()));
    const Json reply = call_server_api_json(server_url, api, method, headers, data, options);
    try {
        return make_response<Value>(
            reply, [](const Json& value) { return Record::from_json(value); }, false);
    } catch (const ParseError&) {
        detail::fail_unusable_reply(server_url, api, "unreadable reply");
    }
}

// The device's client of the server: holds the OAuth access token and makes
// the device-interface calls of a registered kiosk.
class DataService {
  public:
    explicit DataService(Session& session, http::CallOptions options = {}, Clocks clocks = {});

    // Forgets the held token; the next call asks for a new one.
    void reset();
    // The wall clock.
    std::chrono::system_clock::time_point now() const { return clocks_.wall(); }
    // The time a face event taken now carries: the wall clock, corrected by
    // the server's clock when the kiosk's is more than a few seconds off.
    std::chrono::system_clock::time_point punch_now() const;
    // What the replies' Date headers say of the server's clock; none when
    // the calls do not read it.
    const std::shared_ptr<ServerClock>& server_clock() const { return options_.server_clock; }
    // The token reply object, renewed first when less than 60 s are left.
    Json get_token();
    // Notified, on the calling thread, after each device call the server
    // answered (a reply below 400; the token request does not count).
    Signal<>& answered() { return answered_; }

    // A face event taken now. `written` (see http::CallOptions::before_request)
    // is called just before the event's request is written, never for the
    // token request before it.
    KestroResponse<std::optional<EventReport>> register_event(
        const Bytes& image, const std::string& peripheral_type,
        const std::function<bool()>& written = {});
    // The same face event for a picture taken earlier: `time` and `timezone`
    // are the capture's, the rest is as register_event sends it.
    KestroResponse<std::optional<EventReport>> register_event_at(
        const Bytes& image, const std::string& peripheral_type, const std::string& time,
        long timezone, const std::function<bool()>& written = {});
    // The same, with the time asked for once the token is there (its reply
    // may have brought a reading of the server's clock).
    KestroResponse<std::optional<EventReport>> register_event_at(
        const Bytes& image, const std::string& peripheral_type,
        const std::function<std::string()>& time, long timezone,
        const std::function<bool()>& written = {});
    KestroResponse<std::optional<EventReport>> record_event_id_data(
        const std::string& peripheral_type, const Eventlog& eventlog, const Bytes& image);
    KestroResponse<std::optional<EventReport>> record_unidentified_event_id_data(
        const std::string& unidentified_event_id, const std::string& peripheral_type,
        const Bytes& image);
    KestroResponse<DeviceView> update_device(const Device& device);
    KestroResponse<std::optional<Device>> unregister();
    KestroResponse<Json> get_person_thumbnail(const std::string& system_id);

    // Request bodies, byte for byte as sent.
    static std::string face_event_body(const std::string& time, long timezone,
                                       const std::string& image_base64, const Json& peripheral);
    static std::string device_body(const Device& device);

  private:
    struct Token {
        Json reply;
        std::chrono::system_clock::time_point expire;
    };

    struct Call {
        std::string server_url;
        http::Fields headers;
        std::shared_ptr<const DeviceView> view;
        std::shared_ptr<const Token> token;
        bool fresh_token = false;  // obtained for this call
    };
    // The held token, renewed when needed; true when it was obtained now.
    std::pair<std::shared_ptr<const Token>, bool> held_token();
    void drop_token(const std::shared_ptr<const Token>& refused);
    // Checks the registration, obtains the token and builds the headers. A
    // token request that fails is reported as a call that never left.
    Call prepare();
    // Runs `send` with a prepared call; a 401 on a held token drops it and
    // runs `send` once more with a new one.
    template <typename Send>
    auto with_token(Send send);
    Json capture_peripheral(const std::shared_ptr<const DeviceView>& view,
                            const std::string& peripheral_type) const;
    KestroResponse<std::optional<EventReport>> send_face_event(
        const Call& call, const Bytes& image, const std::string& peripheral_type,
        const std::string& time, long timezone, const std::function<bool()>& written = {});

    Session& session_;
    http::CallOptions options_;
    Clocks clocks_;
    // The token and its expiry are replaced as one value.
    std::atomic<std::shared_ptr<const Token>> token_;
    Signal<> answered_;
};

}  // namespace kestro
