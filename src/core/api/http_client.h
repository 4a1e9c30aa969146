#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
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
};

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
