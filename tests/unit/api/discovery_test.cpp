/*
 * Runs find_server against a UDP responder on loopback and checks which scripted replies become a
 * server URL. Each test builds a Responder, whose thread answers every datagram with the same
 * list, then calls search, which aims the query at that responder's port. The result is checked
 * with the captured log and, in the silent case, with the query text the responder stored. That
 * text is the one piece of data both threads touch while replies are served, so a mutex guards it.
 */
#include "core/api/discovery.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "log_capture.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;
using test::LogCapture;

// A loopback discovery responder sending scripted datagrams to each query.
class Responder {
  public:
    explicit Responder(std::vector<std::string> replies) : replies_(std::move(replies)) {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        // The port stays 0, so the kernel picks a free one and getsockname reads it back.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("Responder: cannot bind a loopback port");
        port_ = ntohs(addr.sin_port);
        // Started last, once the socket is bound and the port known. A query sent before the
        // thread first polls waits in the socket's buffer.
        thread_ = std::thread([this] { serve(); });
    }
    // The join comes before the close because serve still uses the descriptor. It normally waits
    // no longer than one 50 ms poll.
    ~Responder() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    std::string query() const {
        std::lock_guard lock(mutex_);
        return query_;
    }

  private:
    void serve() {
        char buf[64];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // A time-out (0) and an error (-1) both lead back to the stop_ test, so the thread
            // ends even if no query comes.
            if (poll(&p, 1, 50) <= 0)
                continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const auto n =
                recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            {
                // Stored before any reply goes out, so a caller that has received a reply also
                // finds the query here.
                std::lock_guard lock(mutex_);
                // A failed recvfrom returns -1, which the cast would turn into a huge length; it
                // is stored as an empty query instead.
                query_.assign(buf, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
            }
            for (const auto& r : replies_)
                sendto(fd_, r.data(), r.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
        }
    }
    std::vector<std::string> replies_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_ = false;
    mutable std::mutex mutex_;
    std::string query_;
    std::thread thread_;
};

std::optional<std::string> search(const Responder& r, std::chrono::milliseconds timeout = 500ms) {
    DiscoveryOptions o;
    o.address = "127.0.0.1";
    o.port = r.port();
    o.receive_timeout = timeout;
    return find_server(o);
}

TEST(Discovery, NoAnswerEndsAfterTheTimeoutWithNothing) {
    Responder silent({});
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(search(silent, 2s));
    const auto waited = std::chrono::steady_clock::now() - start;
    // Allows 100 ms below the 2 s asked for, and a second above it.
    EXPECT_GE(waited, 1900ms);
    EXPECT_LT(waited, 3s);
    EXPECT_TRUE(log.contains("info Servers 0"));
    EXPECT_EQ(silent.query(), "Kestro5");
}

// A reply that cannot be read is logged and passed over: the search goes
// on to the next one.
TEST(Discovery, ReplyRules) {
    struct Case {
        std::vector<std::string> replies;
        std::optional<std::string> url;
        bool ignored;  // a reply was passed over as unreadable
    };
    const std::string big = "Kestro5_4443_" + std::string(2000, 'x');
    // Where a case has several replies, just one is usable, so the expected URL doesn't depend on
    // which is chosen. Text without the exact marker ("hello", "kestro5_9000") is dropped without
    // a log line; a marked reply with a bad port is logged as ignored.
    const Case cases[] = {
        {{"Kestro5_9999"}, "https://127.0.0.1:9999", false},
        {{"Kestro5_ 8443 \r\n"}, "https://127.0.0.1:8443", false},
        {{"Kestro5_7000_extra_fields"}, "https://127.0.0.1:7000", false},
        {{"x_6000_Kestro5"}, "https://127.0.0.1:6000", false},
        {{"hello", "Kestro5_5000"}, "https://127.0.0.1:5000", false},
        {{"Kestro5"}, std::nullopt, true},
        {{"Kestro5_80", "Kestro5"}, "https://127.0.0.1:80", true},
        {{"Kestro5_port"}, std::nullopt, true},
        {{std::string("Kestro5_\xff\xfe")}, std::nullopt, true},
        {{"Kestro5_443/evil", "Kestro5_8443"}, "https://127.0.0.1:8443", true},
        {{"Kestro5", "Kestro5_x", "Kestro5_7443"}, "https://127.0.0.1:7443", true},
        {{"kestro5_9000"}, std::nullopt, false},  // case counts
        {{big}, "https://127.0.0.1:4443", false},
        // No such port: ignored, a later reply may still do.
        {{"Kestro5_0"}, std::nullopt, true},
        {{"Kestro5_99999999", "Kestro5_65535"}, "https://127.0.0.1:65535", true},
        {{"Kestro5_65536"}, std::nullopt, true},
    };
    for (const auto& c : cases) {
        Responder r(c.replies);
        LogCapture log;
        EXPECT_EQ(search(r), c.url) << c.replies.front().substr(0, 20);
        EXPECT_EQ(log.any_contains("info Server 127.0.0.1 ignored: "), c.ignored)
            << c.replies.front().substr(0, 20);
        EXPECT_FALSE(log.any_contains("error Failed to find server")) << c.replies.front();
    }
}

TEST(Discovery, AtMostFiveRepliesAndAChoiceAmongThem) {
    std::vector<std::string> replies;
    for (int port : {1001, 1002, 1003, 1004, 1005, 1006, 1007})
        replies.push_back("Kestro5_" + std::to_string(port));
    std::set<std::string> seen;
    // Were the choice spread evenly over all seven replies, 30 rounds would miss both 1006 and
    // 1007 only about once in 24,000 runs.
    for (int i = 0; i < 30; ++i) {
        Responder r(replies);
        const auto url = search(r, 300ms);
        ASSERT_TRUE(url);
        seen.insert(*url);
    }
    EXPECT_GT(seen.size(), 1u);
    EXPECT_EQ(seen.count("https://127.0.0.1:1006"), 0u);
    EXPECT_EQ(seen.count("https://127.0.0.1:1007"), 0u);
}

}  // namespace
}  // namespace kestro
