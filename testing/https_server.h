#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/test_pki.h"

namespace kestro::test {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request exactly as it came over the wire.
struct RecordedRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::string path;
    std::string query;
    HeaderList headers;  // in the order sent
    std::string body;

    // First header of that name (case-insensitive), or "".
    std::string header(const std::string& name) const;
    std::vector<std::string> header_names() const;
};

struct Reply {
    enum class Mode { answer, no_answer, drop };

    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    HeaderList headers;
    std::chrono::milliseconds delay{};    // wait before answering
    std::chrono::milliseconds trickle{};  // send the body one byte at a time, this far apart
    Mode mode = Mode::answer;             // no_answer: hold the connection; drop: close it
    std::function<void()> after_sent;     // once the reply is out and the connection closed

    static Reply json(int status, std::string body) {
        Reply r;
        r.status = status;
        r.body = std::move(body);
        return r;
    }
    // What a reverse proxy or a captive portal answers in the server's place.
    static Reply proxy_page(int status) {
        Reply r;
        r.status = status;
        r.content_type = "text/html";
        r.body = "<html><head><title>" + std::to_string(status) +
                 "</title></head><body><h1>Bad Gateway</h1><hr>proxy</body></html>";
        return r;
    }
    static Reply silent() {
        Reply r;
        r.mode = Mode::no_answer;
        return r;
    }
    static Reply dropped() {
        Reply r;
        r.mode = Mode::drop;
        return r;
    }
};

// An HTTPS/1.1 server on 127.0.0.1 built on OpenSSL, for tests and the
// attendance-server simulator: it records every request and answers from a
// handler or from scripted replies per "METHOD /path".
class HttpsServer {
  public:
    using Handler = std::function<Reply(const RecordedRequest&)>;

    explicit HttpsServer(const Pki& pki, std::uint16_t port = 0);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }

    // Takes precedence over scripted replies.
    void set_handler(Handler handler);
    // Queues replies for a route: each request takes the next; the last stays.
    void script(const std::string& method, const std::string& path, Reply reply);
    void clear_script();

    std::vector<RecordedRequest> requests() const;
    void clear_requests();
    // Waits until at least `count` requests came in; false after `timeout`.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;

    void stop();

  private:
    void accept_loop();
    void serve(int fd);
    Reply reply_for(const RecordedRequest& request);
    // True once the server is stopping; false after `timeout`.
    bool wait_stopping(std::chrono::milliseconds timeout);
    void wait_stopping();

    void* ssl_ctx_ = nullptr;
    int listen_fd_ = -1;
    int wake_pipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    Handler handler_;
    std::map<std::string, std::deque<Reply>> script_;
    std::vector<RecordedRequest> requests_;
    std::set<int> open_fds_;
    int active_connections_ = 0;
    std::thread acceptor_;
};

}  // namespace kestro::test
