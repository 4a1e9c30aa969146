#pragma once

#include <chrono>
#include <cstddef>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config/preference.h"

namespace kestro {
class ServerClock;
}

namespace kestro::http {

using Fields = std::vector<std::pair<std::string, std::string>>;

// How a server is reached: the same for every call of one kind (device
// calls, registration); tests shorten the time-outs.
struct CallOptions {
    // Connection and secure handshake.
    std::chrono::seconds connect_timeout = preference::CONNECT_TIMEOUT;
    // The longest wait for reply data once connected.
    std::chrono::seconds read_timeout = preference::READ_TIMEOUT;
    std::string extra_ca_file;  // PEM authorities trusted beside the system's, instead of
                                // KESTRO_CA_BUNDLE's; empty: that one
    // Given every reply's Date header; none: the header is not read.
    std::shared_ptr<ServerClock> server_clock;
    // Called once the connection is up, just before each request of the
    // exchange is written (libcurl's pre-request callback): the first moment
    // the server may see it. False stops the exchange there, unsent.
    std::function<bool()> before_request;
};

struct Request {
    std::string method = "GET";  // GET, POST or another verb
    std::string url;
    Fields headers;    // sent in this order
    std::string body;  // POST body, may be empty
    CallOptions options;
};

struct Response {
    long status = 0;
    std::string body;
    // As the server named it: outside text, shown only through
    // printable_content_type().
    std::string content_type;
    // A refusal's Retry-After (seconds or an HTTP date), bounded to
    // MIN_RETRY_AFTER..MAX_RETRY_AFTER; none when absent or unreadable.
    std::optional<std::chrono::seconds> retry_after;
};

inline constexpr std::chrono::seconds MIN_RETRY_AFTER{1};
inline constexpr std::chrono::seconds MAX_RETRY_AFTER{3600};
// A Retry-After value: delay-seconds or an HTTP date, counted from `now`
// (the reply's Date when it has one), bounded as above.
std::optional<std::chrono::seconds> parse_retry_after(std::string_view value, std::time_t now);
// Whether a reply's Content-Type says JSON (application/json or +json).
bool is_json_type(std::string_view content_type);
// The content type as a log line may show it: printable ASCII, at most 64
// characters, "none" when empty.
std::string printable_content_type(std::string_view content_type);

enum class FailureKind { timeout, could_not_connect, bad_url, other };

class Failure : public std::runtime_error {
  public:
    Failure(FailureKind kind, const std::string& what, bool request_sent = true)
        : std::runtime_error(what), kind_(kind), request_sent_(request_sent) {}
    FailureKind kind() const { return kind_; }
    // False only when no byte of any request of the exchange left this
    // machine (name resolution, connection or secure handshake failed): the
    // server certainly never saw it. Anything else may have reached it.
    bool request_sent() const { return request_sent_; }

  private:
    FailureKind kind_;
    bool request_sent_;
};

// The failure in a few words, for log lines: "timed out", "could not connect".
const char* kind_name(FailureKind kind);

// Once per process, before any thread makes a request.
void global_init();

// The longest reply body taken; a longer one fails the call unread.
inline constexpr std::size_t MAX_REPLY_BYTES = std::size_t{4} * 1024 * 1024;
// Added to the connect and read time-outs to give the whole exchange, redirects
// included, a deadline: a server that trickles a byte at a time cannot hold a
// call for ever.
inline constexpr std::chrono::seconds DEADLINE_MARGIN{5};
inline constexpr int MAX_REDIRECTS = 10;

// Whether plain http:// may be used at all: off unless the program turns it
// on (KESTRO_ALLOW_PLAIN_HTTP, for test labs). Off, perform() refuses an
// http:// URL as bad_url before any connection: nothing travels in clear.
void allow_plain_http(bool allowed);
bool plain_http_allowed();

// One HTTPS exchange with certificate verification always on. Redirects are
// followed within the same server only (scheme, host and port), and never
// from https to http: credentials in a body or header never travel anywhere
// else. Throws Failure.
Response perform(const Request& request);

// Checks the extra authorities an installation names (KESTRO_CA_BUNDLE): true
// when the file is empty or loads; otherwise logs one error naming the
// setting and the path, and every call will fail to connect.
bool check_ca_bundle(const std::string& file);

// application/x-www-form-urlencoded: percent escapes, blank as "+".
std::string form_encode(const Fields& fields);

}  // namespace kestro::http
