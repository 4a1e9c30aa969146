#include "core/api/registration.h"

#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "core/config/preference.h"
#include "core/state/device_info.h"
#include "core/state/session.h"
#include "core/util/base64.h"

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
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return scheme == "http" || scheme == "https";
}

// Whether curl reads the URL with a host (and a readable port, if any).
bool has_host(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return false;
    char* host = nullptr;
    const bool found = curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK &&
                       host != nullptr && *host != '\0';
    curl_free(host);
    return found;
}

// A URL with a scheme needs a host and a readable port, as curl reads it.
void check_host(const std::string& url) {
    if (!has_host(url))
        throw ExchangeFailed("the URL cannot be read or has no host: " + url);
}

http::Response send(http::Request request, const http::CallOptions& options) {
    request.options = options;
    return http::perform(request);
}

RegistrationResult exchange(const std::string& url, const std::string& token,
                            const http::CallOptions& options) {
    check_host(url);
    http::Request token_request;
    token_request.method = "POST";
    token_request.url =
        url + "/oauth/token?" +
        http::form_encode({{"grant_type", "password"}, {"username", token}, {"password", token}});
    token_request.headers = {
        {"Authorization", "Basic " + base64_encode(preference::onboarding_client_id() + ":")}};
    const http::Response token_reply = send(token_request, options);
    spdlog::debug("Token request answered with HTTP status {}", token_reply.status);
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
        response =
            make_response<Json>(parse_json(device_reply.body), [](const Json& v) { return v; });
    } catch (const ParseError& e) {
        throw ExchangeFailed(std::string("device reply is unusable: ") + e.what());
    }
    if (!response.success()) {
        spdlog::warn("{}", display_text(response.statusCode));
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

bool usable_server_url(const std::string& url) {
    return has_http_scheme(url) && has_host(url);
}

RegistrationResult register_device_exchange(const std::string& url, const std::string& token,
                                            const http::CallOptions& options) {
    if (!has_http_scheme(url)) {
        spdlog::warn("Invalid URL! {}", url);
        return RegistrationError::invalid_url;
    }
    try {
        return exchange(url, token, options);
    } catch (const http::Failure& failure) {
        if (failure.kind() == http::FailureKind::timeout) {
            spdlog::warn("Connection timeout! {}", url);
            return RegistrationError::timeout;
        }
        if (failure.kind() == http::FailureKind::could_not_connect) {
            spdlog::warn("Cannot connect to Server! {}", url);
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
