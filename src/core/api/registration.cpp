/*
 * Carries out a device's registration with the server and judges the addresses and codes that lead
 * up to it. An operator's typed address goes through server_address_from_entry, which completes it
 * to an https URL or names a problem; a scanned code is split by parse_registration_code.
 * register_device_exchange then refuses unusable URLs before any request and runs the exchange: a
 * token request first, then the device announcement, which needs the access token from the first
 * reply. Failures travel as exceptions inside the exchange and come out as RegistrationError
 * values. The URL helpers share one idea of where the authority lies, so checking and masking
 * agree.
 */
#include "core/api/registration.h"

#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>

#include "core/config/preference.h"
#include "core/model/outside_text.h"
#include "core/state/device_info.h"
#include "core/state/session.h"
#include "core/util/base64.h"
#include "core/util/translatable.h"

namespace kestro {

namespace {

// Anything that ends the exchange as RegistrationError::failed.
struct ExchangeFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool has_http_scheme(const std::string& url) {
    const auto colon = url.find("://");
    if (colon == std::string::npos)
        return false;
    std::string scheme = url.substr(0, colon);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for bytes above 127.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return scheme == "http" || scheme == "https";
}

std::string_view scheme_of(std::string_view url) {
    const auto colon = url.find("://");
    return colon == std::string_view::npos ? std::string_view() : url.substr(0, colon);
}

// The length test must come first: std::equal reads as many characters of "https" as the scheme
// has, so a longer scheme would run past the literal. "HTTPS" matches by folding each character of
// the URL, while "http" fails on its length of 4.
bool is_https(std::string_view url) {
    const std::string_view scheme = scheme_of(url);
    return scheme.size() == 5 &&
           std::equal(scheme.begin(), scheme.end(), "https", [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

// Where the authority (user info, host, port) of a URL lies.
std::pair<std::size_t, std::size_t> authority_span(std::string_view url) {
    const auto colon = url.find("://");
    const std::size_t begin = colon == std::string_view::npos ? 0 : colon + 3;
    // Stopping at '/', '?' or '#' keeps an '@' in a path or query from being taken for user
    // information.
    const std::size_t end = url.find_first_of("/?#", begin);
    return {begin, end == std::string_view::npos ? url.size() : end};
}

bool has_user_info(std::string_view url) {
    const auto [begin, end] = authority_span(url);
    return url.substr(begin, end - begin).find('@') != std::string_view::npos;
}

// Whether curl reads the URL with a host (and a readable port, if any).
bool has_host(const std::string& url) {
    // With flags 0 curl guesses no scheme, so a bare "host:8443" is refused here. A port that curl
    // cannot read also makes the set call fail.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return false;
    char* host = nullptr;
    const bool found = curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK &&
                       host != nullptr && *host != '\0';
    // The string belongs to curl's allocator and is freed on both outcomes; curl_free accepts the
    // null left by a failed lookup.
    curl_free(host);
    return found;
}

// A URL with a scheme needs a host and a readable port, as curl reads it.
void check_host(const std::string& url) {
    // The exception's text ends up in the log, hence the masked and escaped form of the URL.
    // register_device_exchange turns it into RegistrationError::failed.
    if (!has_host(url))
        throw ExchangeFailed("the URL cannot be read or has no host: " + loggable_url(url));
}

http::Response send(http::Request request, const http::CallOptions& options) {
    request.options = options;
    return http::perform(request);
}

// Returns a value when the server has answered with a refusal, and throws when the exchange could
// not be completed or understood. The caller relies on that split to tell a refused token or
// device from a failure.
RegistrationResult exchange(const std::string& url, const std::string& token,
                            const http::CallOptions& options) {
    check_host(url);
    http::Request token_request;
    token_request.method = "POST";
    token_request.url =
        url + "/oauth/token?" +
        http::form_encode({{"grant_type", "password"}, {"username", token}, {"password", token}});
    // Basic credentials are "id:password"; the trailing colon stands for an empty password and has
    // to be inside the encoded text.
    token_request.headers = {
        {"Authorization", "Basic " + base64_encode(preference::onboarding_client_id() + ":")}};
    const http::Response token_reply = send(token_request, options);
    spdlog::debug("Token request answered with HTTP status {}", token_reply.status);
    // Tested before the body is parsed, so an error page that is not JSON still gives
    // invalid_token and not an exception.
    if (token_reply.status >= 400) {
        spdlog::warn("Invalid Token! {}", token_reply.status);
        return RegistrationError::invalid_token;
    }
    Json token_json;
    try {
        token_json = parse_json(token_reply.body);
    } catch (const ParseError& e) {
        throw ExchangeFailed(std::string("token reply is not JSON: ") + e.what());
    }
    // A reference into token_json, which therefore has to outlive the device request's headers
    // being built. The type is checked before get, so an odd reply ends with a clear message.
    const Json& access = member(token_json, "access_token");
    if (!access.is_string())
        throw ExchangeFailed("token reply has no access_token");

    http::Request device_request;
    device_request.method = "POST";
    device_request.url = url + "/api/device/v5";
    device_request.headers = {{"Content-Type", "application/json"},
                              {"Authorization", "Bearer " + access.get<std::string>()}};
    device_request.body = to_json_text(get_new_device().to_json());
    const http::Response device_reply = send(device_request, options);
    if (device_reply.status >= 400) {
        spdlog::warn("Invalid Device! {}", device_reply.status);
        return RegistrationError::invalid_device;
    }
    KestroResponse<Json> response;
    try {
        // The converter hands returnValue through as raw JSON. It is read as a DeviceView further
        // down, after success is known, so a refusal with an empty or different returnValue is not
        // reported as an unusable reply.
        response =
            make_response<Json>(parse_json(device_reply.body), [](const Json& v) { return v; });
    } catch (const ParseError& e) {
        throw ExchangeFailed(std::string("device reply is unusable: ") + e.what());
    }
    // An HTTP status below 400 is not enough: the body carries a status of its own, and a refusal
    // there is reported as invalid_token although it answers the device request.
    if (!response.success()) {
        spdlog::warn("{}", log_text_of(response.statusCode));
        return RegistrationError::invalid_token;
    }
    try {
        return DeviceView::from_json(response.returnValue);
    } catch (const ParseError& e) {
        throw ExchangeFailed(std::string("returnValue is not a device view: ") + e.what());
    }
}

}  // namespace

RegistrationCode parse_registration_code(std::string_view text) {
    const auto comma = text.find(',');
    if (comma == std::string_view::npos)
        return {std::string(text), std::nullopt};
    return {std::string(text.substr(0, comma)), std::string(text.substr(comma + 1))};
}

// User information needs its own test because curl would accept it as part of a valid URL. The
// curl parse comes last, after the cheaper text checks.
bool usable_server_url(const std::string& url) {
    return has_http_scheme(url) && (is_https(url) || http::plain_http_allowed()) &&
           !has_user_info(url) && has_host(url);
}

std::string without_user_info(std::string_view url) {
    std::string shown(url);
    const auto [begin, end] = authority_span(url);
    const auto at = url.substr(begin, end - begin).rfind('@');
    if (at != std::string_view::npos)
        shown.replace(begin, at + 1, "***@");
    return shown;
}

// Masking comes before escaping, since the authority has to be found in the URL as it was written.
std::string loggable_url(std::string_view url) {
    return log_text(without_user_info(url));
}

bool plain_http_url(std::string_view url) {
    return has_http_scheme(std::string(url)) && !is_https(url);
}

namespace {

// Leaves out ':', '[' and ']', which the caller handles itself, and also '?', '#' and '%', so
// "host?x" is refused as a host.
bool host_character(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_';
}

// Empty when `port` is a usable port number, else why not.
std::string port_problem(std::string_view port) {
    unsigned value = 0;
    // from_chars takes no sign or leading space and reports overflow as an error. Comparing `end`
    // with the end of the text refuses "80a", where reading stops after two digits.
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || error != std::errc() || end != port.data() + port.size() || value == 0 ||
        value > 65535)
        return KESTRO_TRANSLATABLE("kestro::Messages",
                                   "The port after ':' must be a number from 1 to 65535.");
    return {};
}

}  // namespace

TypedServerAddress server_address_from_entry(std::string_view typed) {
    while (!typed.empty() && std::isspace(static_cast<unsigned char>(typed.front())) != 0)
        typed.remove_prefix(1);
    while (!typed.empty() && std::isspace(static_cast<unsigned char>(typed.back())) != 0)
        typed.remove_suffix(1);
    std::string text(typed);
    if (text.empty())
        return {text, KESTRO_TRANSLATABLE(
                          "kestro::Messages",
                          "Type the server's address, for example attendance.example.com:8443.")};
    if (has_user_info(text))
        return {text, KESTRO_TRANSLATABLE("kestro::Messages",
                                          "An address holds no user name or password.")};
    // Host and port are not examined in this branch; usable_server_url has curl judge them when
    // the exchange starts.
    if (text.find("://") != std::string::npos) {
        if (!has_http_scheme(text))
            return {text, KESTRO_TRANSLATABLE("kestro::Messages",
                                              "The address must start with https://.")};
        if (!is_https(text) && !http::plain_http_allowed())
            return {text,
                    KESTRO_TRANSLATABLE("kestro::Messages",
                                        "This kiosk only talks HTTPS: use an https:// address.")};
        return {text, {}};
    }
    if (std::any_of(text.begin(), text.end(),
                    [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }))
        return {text, KESTRO_TRANSLATABLE("kestro::Messages", "An address has no spaces.")};
    // host[:port][/path], the host a name, an IPv4 address or [IPv6].
    const std::string_view rest = text;
    const std::size_t slash = rest.find('/');
    // Without a slash substr receives npos and takes the whole text. Colons in a path, as in
    // "host/a:b", are thus not mistaken for a port.
    const std::string_view authority = rest.substr(0, slash);
    std::string_view host = authority;
    std::string_view port;
    bool has_port = false;
    // The brackets set an IPv6 address's own colons apart from the port's: "[::1]:8443" closes at
    // 4, leaving ":8443" and so port "8443". Without brackets, "::1" has an empty host before its
    // first colon and is refused.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return {text, KESTRO_TRANSLATABLE("kestro::Messages",
                                              "An IPv6 address must be closed with ']'.")};
        host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return {text,
                        KESTRO_TRANSLATABLE("kestro::Messages",
                                            "Use an address such as attendance.example.com:8443.")};
            has_port = true;
            port = after.substr(1);
        }
    } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        // Recorded apart from the port's text, so that "host:" is refused for its empty port while
        // "host" passes.
        has_port = true;
        port = authority.substr(colon + 1);
        if (host.empty() || !std::all_of(host.begin(), host.end(), host_character))
            return {text,
                    KESTRO_TRANSLATABLE("kestro::Messages",
                                        "Use an address such as attendance.example.com:8443.")};
    } else if (host.empty() || !std::all_of(host.begin(), host.end(), host_character)) {
        return {text, KESTRO_TRANSLATABLE("kestro::Messages",
                                          "Use an address such as attendance.example.com:8443.")};
    }
    if (has_port) {
        if (std::string problem = port_problem(port); !problem.empty())
            return {text, std::move(problem)};
    }
    return {"https://" + text, {}};
}

RegistrationResult register_device_exchange(const std::string& url, const std::string& token,
                                            const http::CallOptions& options) {
    if (!usable_server_url(url)) {
        spdlog::warn("Invalid URL! {}", loggable_url(url));
        if (has_http_scheme(url) && !is_https(url) && !http::plain_http_allowed())
            spdlog::warn("This kiosk only talks HTTPS: plain http:// is refused");
        return RegistrationError::invalid_url;
    }
    // http::Failure is caught ahead of std::exception because its kind separates a time-out and a
    // missing connection from the rest. ExchangeFailed lands in the general handler, so callers
    // get a RegistrationError for these and need no try block.
    try {
        return exchange(url, token, options);
    } catch (const http::Failure& failure) {
        if (failure.kind() == http::FailureKind::timeout) {
            spdlog::warn("Connection timeout! {}", loggable_url(url));
            return RegistrationError::timeout;
        }
        if (failure.kind() == http::FailureKind::could_not_connect) {
            spdlog::warn("Cannot connect to Server! {}", loggable_url(url));
            return RegistrationError::cannot_connect;
        }
        spdlog::error("Failed to register {}", failure.what());
        return RegistrationError::failed;
    } catch (const std::exception& e) {
        spdlog::error("Failed to register {}", e.what());
        return RegistrationError::failed;
    }
}

}  // namespace kestro
