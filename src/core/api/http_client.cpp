#include "core/api/http_client.h"

#include <curl/curl.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/api/kept_connections.h"
#include "core/config/preference.h"
#include "core/state/server_clock.h"
#include "core/util/unique_handle.h"
#include "core/util/version.h"

namespace kestro::http {

namespace {

using Clock = std::chrono::steady_clock;

// Tracks when reply data last arrived, so a stalled server ends the exchange
// after the read time-out while a slow but steady one does not.
struct Transfer {
    std::string body;
    bool too_large = false;
    bool refusal_cut = false;  // too large, but a refusal (status >= 400)
    std::chrono::seconds read_timeout{30};
    bool connected = false;
    bool read_timed_out = false;
    curl_off_t last_down = -1;
    curl_off_t last_up = -1;
    Clock::time_point last_activity = Clock::now();
    CURL* handle = nullptr;
    const std::function<bool()>* before_request = nullptr;
};

// The last `name` header of the reply (not of a 100 Continue before it), as
// curl gives it: blanks taken off both ends.
std::optional<std::string> reply_header(CURL* h, const char* name) {
    curl_header* header = nullptr;
    if (curl_easy_header(h, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || header == nullptr)
        return std::nullopt;
    if (header->amount > 1 &&
        curl_easy_header(h, name, header->amount - 1, CURLH_HEADER, -1, &header) != CURLHE_OK)
        return std::nullopt;
    return header->value != nullptr ? std::optional<std::string>(header->value) : std::nullopt;
}

// The reply's Date, when it has one curl can read.
std::optional<std::time_t> reply_date(CURL* h) {
    const auto text = reply_header(h, "Date");
    if (!text)
        return std::nullopt;
    const std::time_t parsed = curl_getdate(text->c_str(), nullptr);
    return parsed != -1 ? std::optional<std::time_t>(parsed) : std::nullopt;
}

int before_request(void* user, char*, char*, int, int) {
    const auto* t = static_cast<Transfer*>(user);
    if (t->before_request == nullptr || !*t->before_request || (*t->before_request)())
        return CURL_PREREQFUNC_OK;
    return CURL_PREREQFUNC_ABORT;
}

// Gives the server's clock reading of a reply to `clock`: its Date, the
// time from the request going out to the reply's first byte, and the time
// since that byte.
void read_server_clock(CURL* h, std::optional<std::time_t> date, ServerClock* clock) {
    if (clock == nullptr || !date)
        return;
    curl_off_t sending = 0;
    curl_off_t first_byte = 0;
    curl_off_t total = 0;
    curl_easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &sending);
    curl_easy_getinfo(h, CURLINFO_STARTTRANSFER_TIME_T, &first_byte);
    curl_easy_getinfo(h, CURLINFO_TOTAL_TIME_T, &total);
    using std::chrono::microseconds;
    using std::chrono::milliseconds;
    const auto round_trip =
        std::chrono::duration_cast<milliseconds>(microseconds(first_byte - sending));
    const auto since_reply =
        std::chrono::duration_cast<milliseconds>(microseconds(total - first_byte));
    clock->observe(*date, round_trip, since_reply);
}

size_t on_data(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    if (t->body.size() + size * count > MAX_REPLY_BYTES) {
        t->too_large = true;
        // A refusal stays a refusal, however long its text: its status is
        // all that counts, and the body kept so far goes with it.
        long status = 0;
        curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &status);
        t->refusal_cut = status >= 400;
        return 0;  // ends the transfer; the rest is never read
    }
    t->body.append(data, size * count);
    t->last_activity = Clock::now();
    return size * count;
}

int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* t = static_cast<Transfer*>(user);
    if (!t->connected) {
        curl_off_t app = 0;
        curl_off_t tcp = 0;
        curl_easy_getinfo(t->handle, CURLINFO_APPCONNECT_TIME_T, &app);
        curl_easy_getinfo(t->handle, CURLINFO_CONNECT_TIME_T, &tcp);
        // The connect time-out covers the handshake; the read clock starts
        // after it (at once on a kept connection).
        if (app == 0 && tcp == 0 && up == 0 && down == 0)
            return 0;
        t->connected = true;
        t->last_activity = Clock::now();
    }
    if (down != t->last_down || up != t->last_up) {
        t->last_down = down;
        t->last_up = up;
        t->last_activity = Clock::now();
        return 0;
    }
    if (Clock::now() - t->last_activity > t->read_timeout) {
        t->read_timed_out = true;
        return 1;
    }
    return 0;
}

FailureKind classify(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return FailureKind::timeout;
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            return FailureKind::could_not_connect;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return FailureKind::bad_url;
        default:
            return FailureKind::other;
    }
}

// Scheme, host and port of a URL, as curl reads it.
struct Endpoint {
    std::string scheme;
    std::string host;
    std::string port;
};

std::optional<Endpoint> endpoint_of(const std::string& url) {
    const Owned<CURLU, curl_url_cleanup> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    Endpoint endpoint;
    const auto part = [&](CURLUPart which, unsigned flags, std::string& out) {
        char* text = nullptr;
        if (curl_url_get(parsed.get(), which, &text, flags) != CURLUE_OK)
            return false;
        out = text;
        curl_free(text);
        return true;
    };
    if (!part(CURLUPART_SCHEME, 0, endpoint.scheme) || !part(CURLUPART_HOST, 0, endpoint.host) ||
        !part(CURLUPART_PORT, CURLU_DEFAULT_PORT, endpoint.port)) {
        return std::nullopt;
    }
    return endpoint;
}

// Whether a redirect from `origin` to `target` keeps to the same server and
// never gives up TLS. Plain http may move up to https on the same host.
bool redirect_allowed(const Endpoint& origin, const Endpoint& target) {
    if (target.host != origin.host)
        return false;
    if (origin.scheme == "https")
        return target.scheme == "https" && target.port == origin.port;
    return target.scheme == "https" || (target.scheme == "http" && target.port == origin.port);
}

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Hop {
    Response response;
    std::string location;  // absolute, when the reply is a redirect
};

std::string extra_ca_of(const Request& request) {
    return request.options.extra_ca_file.empty() ? preference::ca_bundle()
                                                 : request.options.extra_ca_file;
}

Hop perform_once(CURL* h, const Request& request, const std::shared_ptr<X509_STORE>& store,
                 Clock::time_point deadline) {
    Transfer transfer;
    transfer.read_timeout = request.options.read_timeout;
    transfer.handle = h;

    Owned<curl_slist, curl_slist_free_all> headers;
    for (const auto& [name, value] : request.headers) {
        const std::string line = std::string(name).append(": ").append(value);
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    }
    // No "Expect: 100-continue" round trip before large bodies.
    headers.reset(curl_slist_append(headers.release(), "Expect:"));

    const std::string user_agent = std::string("KestroAttend/") + APP_VERSION;
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    // Redirects are followed by perform(), which checks where they lead.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, plain_http_allowed() ? "http,https" : "https");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // The authorities come from the shared store, not from files read for
    // each connection.
    curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    // curl's own cache would keep the first connection's store for the handle.
    curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, use_trust_store);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, store.get());
    curl_easy_setopt(
        h, CURLOPT_CONNECTTIMEOUT_MS,
        static_cast<long>(std::chrono::milliseconds(request.options.connect_timeout).count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                     std::max<long>(1, static_cast<long>(remaining.count())));
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    transfer.before_request = &request.options.before_request;
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, before_request);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &transfer);
    if (request.method != "GET") {
        // Never on a kept connection: if the server has closed one just as a
        // request goes out, curl sends the request again on a new one, and a
        // face event must never reach the server twice. The new connection
        // still resumes the TLS session and needs no certificate parsing.
        curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    }
    if (request.method == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.c_str());
    } else if (request.method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) {
        if (code == CURLE_ABORTED_BY_CALLBACK && transfer.read_timed_out) {
            throw Failure(FailureKind::timeout, "no reply data within the read time-out");
        }
        if (code == CURLE_WRITE_ERROR && transfer.too_large) {
            if (transfer.refusal_cut) {
                Hop hop;
                curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &hop.response.status);
                hop.response.body = std::move(transfer.body);
                return hop;
            }
            throw Failure(FailureKind::other, "reply larger than the limit");
        }
        // curl counts the request's bytes once they are written to the
        // connection: none means the failure came before (resolving,
        // connecting, the secure handshake).
        long request_bytes = 0;
        curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &request_bytes);
        throw Failure(classify(code), curl_easy_strerror(code), request_bytes > 0);
    }
    const std::optional<std::time_t> date = reply_date(h);
    read_server_clock(h, date, request.options.server_clock.get());
    Hop hop;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &hop.response.status);
    hop.response.body = std::move(transfer.body);
    const char* type = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr)
        hop.response.content_type = type;
    if (const auto retry_after = reply_header(h, "Retry-After");
        retry_after && !retry_after->empty()) {
        hop.response.retry_after =
            parse_retry_after(retry_after->substr(0, 64), date.value_or(std::time(nullptr)));
    }
    const char* location = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr)
        hop.location = location;
    return hop;
}

}  // namespace

std::optional<std::chrono::seconds> parse_retry_after(std::string_view value, std::time_t now) {
    long long seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (error == std::errc::result_out_of_range) {
        seconds = MAX_RETRY_AFTER.count();
    } else if (error != std::errc() || end != value.data() + value.size()) {
        const std::time_t at = curl_getdate(std::string(value).c_str(), nullptr);
        if (at == -1)
            return std::nullopt;
        seconds = static_cast<long long>(at) - static_cast<long long>(now);
    }
    return std::chrono::seconds(
        std::clamp<long long>(seconds, MIN_RETRY_AFTER.count(), MAX_RETRY_AFTER.count()));
}

bool is_json_type(std::string_view content_type) {
    std::string type(content_type.substr(0, content_type.find(';')));
    while (!type.empty() && type.back() == ' ')
        type.pop_back();
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return type == "application/json" || type.ends_with("+json");
}

std::string printable_content_type(std::string_view content_type) {
    std::string out;
    for (const char c : content_type.substr(0, 64))
        out += (c >= 0x20 && c < 0x7f) ? c : '?';
    return out.empty() ? "none" : out;
}

const char* kind_name(FailureKind kind) {
    switch (kind) {
        case FailureKind::timeout:
            return "timed out";
        case FailureKind::could_not_connect:
            return "could not connect";
        case FailureKind::bad_url:
            return "bad URL";
        case FailureKind::other:
            return "request failed";
    }
    return "request failed";
}

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {
std::atomic<bool> plain_http{false};
}  // namespace

void allow_plain_http(bool allowed) {
    plain_http = allowed;
}

bool plain_http_allowed() {
    return plain_http;
}

Response perform(const Request& request) {
    global_init();
    const auto deadline = Clock::now() + request.options.connect_timeout +
                          request.options.read_timeout + DEADLINE_MARGIN;
    const auto origin = endpoint_of(request.url);
    if (origin && origin->scheme != "https" && !plain_http_allowed())
        throw Failure(FailureKind::bad_url, "plain http is refused: this kiosk only talks HTTPS",
                      false);
    const auto store = trust_store(extra_ca_of(request));
    const auto handle = handle_pool().acquire(store.get());
    if (!handle)
        throw Failure(FailureKind::other, "cannot create an HTTP handle");
    Request current = request;
    for (int redirects = 0;; ++redirects) {
        Hop hop;
        try {
            hop = perform_once(handle.get(), current, store, deadline);
        } catch (const Failure& failure) {
            // After a redirect, the first request did reach the server.
            if (redirects > 0 && !failure.request_sent())
                throw Failure(failure.kind(), failure.what(), true);
            throw;
        }
        if (!is_redirect(hop.response.status) || hop.location.empty())
            return std::move(hop.response);
        if (redirects == MAX_REDIRECTS)
            throw Failure(FailureKind::other, "too many redirects");
        const auto target = endpoint_of(hop.location);
        if (!origin || !target || !redirect_allowed(*origin, *target))
            throw Failure(FailureKind::other,
                          "redirect to another server or to plain http refused");
        current.url = hop.location;
        // As browsers and curl do: 303, and 301/302 after a POST, continue with GET.
        const long status = hop.response.status;
        if (status == 303 || ((status == 301 || status == 302) && current.method == "POST")) {
            current.method = "GET";
            current.body.clear();
        }
    }
}

std::string form_encode(const Fields& fields) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty())
            out += '&';
        for (const std::string* part : {&name, &value}) {
            for (const unsigned char c : *part) {
                if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.' || c == '_' || c == '~') {
                    out += static_cast<char>(c);
                } else if (c == ' ') {
                    out += '+';
                } else {
                    out += '%';
                    out += HEX[c >> 4];
                    out += HEX[c & 15];
                }
            }
            if (part == &name)
                out += '=';
        }
    }
    return out;
}

}  // namespace kestro::http
