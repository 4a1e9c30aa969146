#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/api/http_client.h"
#include "core/model/view.h"

namespace kestro {

// A registration's time-outs, longer than a device call's.
inline const http::CallOptions REGISTRATION_CALL_OPTIONS{
    .connect_timeout = std::chrono::seconds(20),
    .read_timeout = std::chrono::seconds(20),
    .extra_ca_file = {},
    .server_clock = {},
    .before_request = {}};

// Why a registration did not succeed; the screen words each for the operator.
enum class RegistrationError {
    invalid_url,     // not an https address (or http where allowed), user info, or no host
    timeout,         // the server did not answer in time
    cannot_connect,  // no connection to the server
    invalid_token,   // the server refused the registration token
    invalid_device,  // the server refused the device description
    failed,          // anything else: an unusable reply, a TLS failure...
};

// What a registration QR code (and an enrolment file) holds: the token, then,
// after the first comma, the server's URL.
struct RegistrationCode {
    std::string token;
    std::optional<std::string> url;  // absent without a comma
    bool operator==(const RegistrationCode&) const = default;
};
RegistrationCode parse_registration_code(std::string_view text);

// Whether a registration could be tried with `url` at all: an https address
// with a host and no user information (http too where plain http is allowed).
bool usable_server_url(const std::string& url);

// A URL with any user information (user:password@) written as "***@".
std::string without_user_info(std::string_view url);
// A URL as a log line may show it: without user information, control
// characters escaped.
std::string loggable_url(std::string_view url);
// Whether `url` is a plain http:// address (nothing encrypted).
bool plain_http_url(std::string_view url);

// What the operator typed into the address field, as the exchange takes it.
// An address with a scheme goes unchanged (the exchange judges it), but
// plain http:// (unless allowed) and user information are refused; `host`,
// `host:port` and `host:port/path` without one mean https. `problem` says in
// one line why an address cannot be used; empty when `url` may be tried.
struct TypedServerAddress {
    std::string url;
    std::string problem;
};
TypedServerAddress server_address_from_entry(std::string_view typed);

// The two-step registration: a registration-scoped token for the operator's
// registration token, then a new device description announced with it.
// Gives the server's device view, or why not.
using RegistrationResult = std::variant<DeviceView, RegistrationError>;
RegistrationResult register_device_exchange(
    const std::string& url, const std::string& token,
    const http::CallOptions& options = REGISTRATION_CALL_OPTIONS);

}  // namespace kestro
