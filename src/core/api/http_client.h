#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kestro::http {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method = "GET";  // GET or POST
    std::string url;
    Fields headers;             // sent in this order
    std::string body;           // POST body, may be empty
    int connect_timeout_s = 5;  // connection and secure handshake
    int read_timeout_s = 30;    // longest wait for reply data once connected
    std::string extra_ca_file;  // PEM authorities trusted besides the system's
};

struct Response {
    long status = 0;
    std::string body;
};

enum class FailureKind { timeout, could_not_connect, bad_url, other };

class Failure : public std::runtime_error {
  public:
    Failure(FailureKind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    FailureKind kind() const { return kind_; }

  private:
    FailureKind kind_;
};

const char* kind_name(FailureKind kind);

// Once per process, before any thread makes a request.
void global_init();

// One HTTPS exchange with certificate verification always on and redirects
// followed. Throws Failure.
Response perform(const Request& request);

// application/x-www-form-urlencoded: percent escapes, blank as "+".
std::string form_encode(const Fields& fields);

}  // namespace kestro::http
