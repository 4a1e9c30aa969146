/*
 * Runs a small HTTPS server on the loopback address that records requests and gives prepared
 * answers. One thread accepts connections and hands each to a detached thread, which reads one
 * request, records it, gets its reply from reply_for() and closes the connection. The mutex guards
 * the handler, the script, the recorded requests and the connection bookkeeping; the condition
 * variable announces new requests, closed connections and stopping. stop() waits for both kinds of
 * thread before it closes the shared descriptors, and the destructor calls it before freeing the
 * TLS context.
 */
#include "testing/https_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX sigaction
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace kestro::test {

namespace {

std::string lower(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Also drops a trailing carriage return. For " 12 " b is 1 and e is 2, so two characters are kept;
// a blank text gives "".
std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return "";
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// RFC 9110's IMF-fixdate, in GMT, whatever the process's locale.
std::string http_date(std::time_t when) {
    static constexpr const char* DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", DAYS[utc.tm_wday],
                  utc.tm_mday, MONTHS[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                  utc.tm_sec);
    return text;
}

const char* reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 307:
            return "Temporary Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// Loops because one SSL_write may take only part of the data. Empty data succeeds without a write;
// the first error gives up, with part of the data possibly sent.
bool write_all(SSL* ssl, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const int n = SSL_write(ssl, data.data() + done, static_cast<int>(data.size() - done));
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// Compares names without regard to case and returns the first match. A missing header and an empty
// one both give "".
std::string RecordedRequest::header(const std::string& name) const {
    const std::string wanted = lower(name);
    for (const auto& [k, v] : headers) {
        if (lower(k) == wanted)
            return v;
    }
    return "";
}

std::vector<std::string> RecordedRequest::header_names() const {
    std::vector<std::string> names;
    for (const auto& [k, v] : headers)
        names.push_back(k);
    return names;
}

HttpsServer::HttpsServer(const Pki& pki, std::uint16_t port) {
    // A client that drops the connection must not kill the process on write.
    signal(SIGPIPE, SIG_IGN);
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (ctx == nullptr ||
        SSL_CTX_use_certificate_file(ctx, pki.cert_file.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, pki.key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
        // The destructor does not run when the constructor throws, so the context is freed by hand
        // here and below.
        if (ctx != nullptr)
            SSL_CTX_free(ctx);
        throw std::runtime_error("https server: cannot load certificate or key");
    }
    ssl_ctx_ = ctx;

    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listen_fd_, 64) != 0) {
        ::close(listen_fd_);
        SSL_CTX_free(ctx);
        throw std::runtime_error("https server: cannot listen on 127.0.0.1:" +
                                 std::to_string(port));
    }
    // With port 0 the kernel picks a free port; reading the address back puts the real number in
    // port_.
    socklen_t len = sizeof addr;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (pipe2(wake_pipe_, O_CLOEXEC) != 0)
        throw std::runtime_error("https server: pipe");
    // Started last, since the loop uses the listening socket, the wake pipe and the TLS context at
    // once.
    acceptor_ = std::thread([this] { accept_loop(); });
}

HttpsServer::~HttpsServer() {
    stop();
    SSL_CTX_free(static_cast<SSL_CTX*>(ssl_ctx_));
}

void HttpsServer::stop() {
    {
        std::lock_guard lock(mutex_);
        // A second call, such as the destructor's after an explicit stop(), returns here, so the
        // descriptors are closed once.
        if (stopping_)
            return;
        stopping_ = true;
        // Makes blocked reads and writes in serve() return. finish() erases and closes a
        // descriptor under this same mutex, so no number in the set can already belong to another
        // file.
        for (const int fd : open_fds_)
            ::shutdown(fd, SHUT_RDWR);
        changed_.notify_all();
    }
    const char byte = 1;
    // Wakes accept_loop(), which polls without a timeout and would not notice the flag alone.
    [[maybe_unused]] const auto n = ::write(wake_pipe_[1], &byte, 1);
    if (acceptor_.joinable())
        acceptor_.join();
    {
        std::unique_lock lock(mutex_);
        // The connection threads are detached but use this object's members, so it has to outlive
        // the last of them. The wait releases the mutex, which finish() needs to lower the count.
        changed_.wait(lock, [&] { return active_connections_ == 0; });
    }
    ::close(listen_fd_);
    ::close(wake_pipe_[0]);
    ::close(wake_pipe_[1]);
}

void HttpsServer::set_handler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

// Replies for the same method and path queue up in call order; reply_for() takes them from the
// front.
void HttpsServer::script(const std::string& method, const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    script_[method + " " + path].push_back(std::move(reply));
}

void HttpsServer::clear_script() {
    std::lock_guard lock(mutex_);
    script_.clear();
}

std::vector<RecordedRequest> HttpsServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void HttpsServer::clear_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

// Counts the requests recorded since the last clear_requests(), not since this call. Returns false
// if the timeout passes first.
bool HttpsServer::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

// Works as a sleep that stop() can cut short: true means the server is stopping, false that the
// full time has passed.
bool HttpsServer::wait_stopping(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return stopping_; });
}

void HttpsServer::wait_stopping() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopping_; });
}

void HttpsServer::accept_loop() {
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        // Checked before accepting, so a stop wins over a connection that arrives at the same
        // moment.
        if (fds[1].revents != 0)
            return;
        const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(mutex_);
        // stop() may have run between poll() and this lock. It has then already gone through
        // open_fds_, so a descriptor added now would never be shut down.
        if (stopping_) {
            ::close(fd);
            return;
        }
        // Registered and counted before the thread starts, so stop() cannot see a count of zero
        // while a connection is about to be served.
        open_fds_.insert(fd);
        ++active_connections_;
        // Detached, so a long-running server does not pile up finished threads;
        // stop() waits for the count to reach zero instead.
        std::thread([this, fd] { serve(fd); }).detach();
    }
}

Reply HttpsServer::reply_for(const RecordedRequest& request) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        // Copied so that the handler runs without the mutex: it may then call methods that lock
        // it, such as script(), and a slow one does not hold up other connections. A handler that
        // is set takes the place of the script.
        handler = handler_;
    }
    if (handler)
        return handler(request);
    std::lock_guard lock(mutex_);
    auto it = script_.find(request.method + " " + request.path);
    if (it == script_.end() || it->second.empty())
        return Reply::json(404, "{}");
    Reply reply = it->second.front();
    // The last reply stays in the queue and is repeated: with A and B scripted, three requests get
    // A, B, B.
    if (it->second.size() > 1)
        it->second.pop_front();
    return reply;
}

void HttpsServer::serve(int fd) {
    // A client that stays silent for 15 seconds makes the read fail, so its thread ends.
    timeval timeout{15, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ssl_ctx_));
    SSL_set_fd(ssl, fd);
    // Each way out of serve() calls this once. A path without it would leave the count above zero
    // and stop() waiting forever.
    const auto finish = [&] {
        SSL_free(ssl);
        std::lock_guard lock(mutex_);
        open_fds_.erase(fd);
        ::close(fd);
        --active_connections_;
        changed_.notify_all();
    };
    if (SSL_accept(ssl) != 1) {
        finish();
        return;
    }

    std::string data;
    char buf[16384];
    std::size_t head_end = std::string::npos;
    // The head may arrive in several pieces, so the search is repeated over what has been
    // gathered; the last piece may already hold some of the body.
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        const int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) {
            finish();
            return;
        }
        data.append(buf, static_cast<std::size_t>(n));
    }
    RecordedRequest request;
    const std::string head = data.substr(0, head_end);
    std::size_t line_end = head.find("\r\n");
    const std::string request_line = head.substr(0, line_end);
    const auto sp1 = request_line.find(' ');
    // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the six characters
    // "/a?b=1", with path "/a" and query "b=1".
    const auto sp2 = request_line.rfind(' ');
    request.method = request_line.substr(0, sp1);
    request.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    const auto q = request.target.find('?');
    request.path = request.target.substr(0, q);
    request.query = q == std::string::npos ? "" : request.target.substr(q + 1);
    std::size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
        auto next = head.find("\r\n", pos);
        // The last header line has no line end of its own, as the head was cut before the blank
        // line.
        if (next == std::string::npos)
            next = head.size();
        const std::string line = head.substr(pos, next - pos);
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            request.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
        }
        pos = next + 2;
    }
    request.body = data.substr(head_end + 4);
    const std::string length = request.header("Content-Length");
    const std::size_t wanted = length.empty() ? 0 : std::stoul(length);
    while (request.body.size() < wanted) {
        const int n = SSL_read(ssl, buf, sizeof buf);
        // A body that ends early is still recorded and answered, with the bytes that came.
        if (n <= 0)
            break;
        request.body.append(buf, static_cast<std::size_t>(n));
    }
    {
        std::lock_guard lock(mutex_);
        // Recorded before the reply is chosen, so wait_for_requests() returns even when the answer
        // is delayed or withheld.
        requests_.push_back(request);
        changed_.notify_all();
    }

    const Reply reply = reply_for(request);
    if (reply.delay > std::chrono::milliseconds(0) && wait_stopping(reply.delay)) {
        finish();
        return;
    }
    if (reply.mode == Reply::Mode::no_answer) {
        // Holds the connection open without a byte of response until stop(), so the client has to
        // run into its own timeout.
        wait_stopping();
        finish();
        return;
    }
    // A mode other than these two falls through to finish(): the connection closes with no
    // response.
    if (reply.mode == Reply::Mode::answer) {
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) +
                          "\r\nContent-Type: " + reply.content_type +
                          "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                          "\r\nConnection: close\r\n";
        bool dated = false;
        for (const auto& [k, v] : reply.headers) {
            out.append(k).append(": ").append(v).append("\r\n");
            dated = dated || strcasecmp(k.c_str(), "Date") == 0;
        }
        // As an origin server with a clock does, unless the reply says otherwise.
        if (!dated)
            out.append("Date: ").append(http_date(std::time(nullptr))).append("\r\n");
        out += "\r\n";
        if (reply.trickle > std::chrono::milliseconds(0)) {
            bool sent = write_all(ssl, out);
            for (std::size_t i = 0; sent && i < reply.body.size(); ++i) {
                // Sends one body byte after each pause, so 10 bytes at 50 ms take about half a
                // second. Stopping or a failed write ends it early.
                sent = !wait_stopping(reply.trickle) && write_all(ssl, reply.body.substr(i, 1));
            }
        } else if (write_all(ssl, out + reply.body)) {
            SSL_shutdown(ssl);
        }
    }
    finish();
    // Runs after finish(), so a callback that calls stop() does not wait for its own connection to
    // close.
    if (reply.after_sent)
        reply.after_sent();
}

}  // namespace kestro::test
