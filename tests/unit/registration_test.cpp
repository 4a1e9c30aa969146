/*
 * Tests how a kiosk finds its server and registers with it, over real loopback sockets.
 * Registration asks a scripted HTTPS server first for an access token and then, with that token,
 * for the device view; failures come back as a short message, with a matching log line. Discovery
 * sends a datagram to a scripted responder and builds a server URL from the replies.
 */
#include "api/registration.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "https_server.h"
#include "log_capture.h"
#include "temp_dir.h"
#include "util/discovery.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;
using test::LogCapture;
using test::TempDir;
using testing::HttpsServer;
using testing::Reply;

// The smallest reply that registers: both envelope keys, a device with a peripherals array, and
// one setting.
constexpr const char* DEVICE_VIEW_REPLY =
    R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": {"devicePassword": "p", "deviceUsername": "u", )"
    R"("device": {"deviceCode": "X", "peripherals": []}, "deviceSettings": [{"settingKey": "HIDE_USERLIST", "settingValue": "1"}]}})";

class RegistrationTest : public ::testing::Test {
  protected:
    // The client accepts the server's certificate because the test CA is given as an extra one.
    // The short timeouts keep the test with the silent server to about 2 s.
    RegistrationTest() : pki(testing::make_test_pki(dir.str())), server(pki) {
        options.connect_timeout_s = 2;
        options.read_timeout_s = 2;
        options.extra_ca_file = pki.ca_file;
    }
    // Returns the failure text, or "<registered>" on success, so that an unexpected success shows
    // up as a readable mismatch.
    std::string message(const std::string& url, const std::string& token = "12345678") {
        const auto result = register_device_exchange(url, token, options);
        const auto* text = std::get_if<std::string>(&result);
        return text ? *text : "<registered>";
    }

    // The order matters: the certificates are written into dir and the server uses pki, so each
    // member must be built after those it needs and destroyed before them.
    TempDir dir;
    testing::Pki pki;
    HttpsServer server;
    RegistrationOptions options;
};

TEST_F(RegistrationTest, WireShapesAndSuccess) {
    server.script("POST", "/oauth/token",
                  Reply::json(200, R"({"access_token": "reg-1", "expires_in": 60})"));
    server.script("POST", "/api/device/v5", Reply::json(200, DEVICE_VIEW_REPLY));
    LogCapture log;
    // Space, & and = all mean something in a query, so a token sent without encoding would be cut
    // apart.
    const std::string token = "12 34&56=78";
    const auto result = register_device_exchange(server.url(), token, options);
    // The result holds either a view or an error text; std::get below would throw on the text.
    ASSERT_TRUE(std::holds_alternative<DeviceView>(result));
    EXPECT_EQ(std::get<DeviceView>(result).devicePassword, "p");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    // The token is sent as both user name and password, in the query with an empty body. Its space
    // becomes +, & becomes %26 and = becomes %3D.
    EXPECT_EQ(requests[0].query,
              "grant_type=password&username=12+34%2656%3D78&password=12+34%2656%3D78");
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[0].header("Authorization"),
              "Basic a2lvc2tfb25ib2FyZGVyOg==");  // "kiosk_onboarder:"
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer reg-1");
    EXPECT_EQ(requests[1].header("Content-Type"), "application/json");
    const Json device = Json::parse(requests[1].body);
    // The first key shows that the body keeps the field order of Device.
    EXPECT_EQ(device.begin().key(), "registered");
    EXPECT_EQ(device["application"], "BIO_ATTENDANCE");
    EXPECT_EQ(device["peripherals"][0]["peripheralType"], "FACE");
    // Neither token reaches the log.
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find("12 34"), std::string::npos) << line;
        EXPECT_EQ(line.find("reg-1"), std::string::npos) << line;
    }
}

// Both attempts use the same token and server, so differing codes can only come from the client
// making new ones for each attempt.
TEST_F(RegistrationTest, TwoAttemptsDescribeTwoDevices) {
    server.script("POST", "/oauth/token", Reply::json(200, R"({"access_token": "reg-1"})"));
    server.script("POST", "/api/device/v5", Reply::json(200, DEVICE_VIEW_REPLY));
    message(server.url());
    message(server.url());
    std::set<std::string> codes;
    std::set<std::string> peripheral_codes;
    for (const auto& r : server.requests()) {
        // Token requests are recorded as well and carry no device to parse.
        if (r.path != "/api/device/v5")
            continue;
        const Json d = Json::parse(r.body);
        codes.insert(d["deviceCode"].get<std::string>());
        peripheral_codes.insert(d["peripherals"][0]["peripheralCode"].get<std::string>());
    }
    // A set keeps equal codes once, so a repeated code would leave a size of 1.
    EXPECT_EQ(codes.size(), 2u);
    EXPECT_EQ(peripheral_codes.size(), 2u);
}

TEST_F(RegistrationTest, FailureTable) {
    // message is what the caller gets; log is the level and the start of the logged line, which
    // can tell more, such as the HTTP status.
    struct Case {
        const char* name;
        std::string url;
        Reply token_reply;
        Reply device_reply;
        const char* message;
        const char* log;
    };
    const auto ok_token = Reply::json(200, R"({"access_token": "a"})");
    const auto ok_device = Reply::json(200, DEVICE_VIEW_REPLY);
    const std::string url = server.url();
    const Case cases[] = {
        {"empty", "", ok_token, ok_device, "Invalid URL!", "warning Invalid URL! "},
        {"no scheme", "127.0.0.1:9999", ok_token, ok_device, "Invalid URL!",
         "warning Invalid URL! 127.0.0.1:9999"},
        {"ftp", "ftp://127.0.0.1", ok_token, ok_device, "Invalid URL!",
         "warning Invalid URL! ftp://127.0.0.1"},
        {"no host", "https://", ok_token, ok_device, "Failed to register!",
         "error Failed to register "},
        {"token refused", url, Reply::json(401, "{}"), ok_device, "Invalid Token!",
         "warning Invalid Token! 401"},
        {"token not json", url, Reply::json(200, "<html>"), ok_device, "Failed to register!",
         "error Failed to register "},
        {"no access_token", url, Reply::json(200, "{}"), ok_device, "Failed to register!",
         "error Failed to register "},
        {"device refused", url, ok_token, Reply::json(403, "{}"), "Invalid Device!",
         "warning Invalid Device! 403"},
        {"status not success", url, ok_token,
         Reply::json(
             200,
             R"({"statusDescription": "", "statusCode": "TOKEN_EXPIRED", "returnValue": null})"),
         "Invalid Token!", "warning TOKEN_EXPIRED"},
        {"null view", url, ok_token,
         Reply::json(200,
                     R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": null})"),
         "Failed to register!", "error Failed to register "},
        {"envelope without keys", url, ok_token, Reply::json(200, R"({"statusCode": "SUCCESS"})"),
         "Failed to register!", "error Failed to register "},
        {"dropped", url, ok_token, Reply::dropped(), "Cannot connect to server!",
         "warning Cannot connect to Server! "},
    };
    for (const auto& c : cases) {
        // Replies left from the case before must not answer this one.
        server.clear_script();
        server.script("POST", "/oauth/token", c.token_reply);
        server.script("POST", "/api/device/v5", c.device_reply);
        // A new capture for each case, since several cases log the same text and an earlier line
        // could otherwise satisfy the check.
        LogCapture log;
        EXPECT_EQ(message(c.url), c.message) << c.name;
        EXPECT_TRUE(log.any_contains(c.log)) << c.name;
    }
}

TEST_F(RegistrationTest, TimeoutComesBeforeConnectionFailure) {
    // The connection is made but no answer comes, so the read timeout of 2 s ends the wait.
    server.script("POST", "/oauth/token", Reply::silent());
    EXPECT_EQ(message(server.url()), "Connection timeout!");
    TempDir other_dir;
    // This server is up, but its certificate comes from a CA the options do not name. The failed
    // TLS handshake is reported like a server that cannot be reached.
    HttpsServer stranger(testing::make_test_pki(other_dir.str(), "Other CA"));
    EXPECT_EQ(message(stranger.url()), "Cannot connect to server!");
    // Taken before the stop, so the address is one that was served until a moment ago.
    const std::string closed = server.url();
    server.stop();
    EXPECT_EQ(message(closed), "Cannot connect to server!");
}

// A loopback discovery responder sending scripted datagrams to each query.
class Responder {
  public:
    // Binding to port 0 lets the system choose a free port, so tests running side by side do not
    // collide; getsockname then tells which one it was. The socket is bound before the thread
    // starts, so a query sent right after construction waits in its buffer and is not lost.
    explicit Responder(std::vector<std::string> replies) : replies_(std::move(replies)) {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~Responder() {
        // The flag comes first, or join would wait forever. The socket is closed only after the
        // join, because serve() uses it until it returns.
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    std::string query() const {
        // serve() writes the query on its own thread while the test may be reading it.
        std::lock_guard lock(mutex_);
        return query_;
    }

  private:
    void serve() {
        char buf[64];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // Waiting at most 50 ms at a time lets the loop see stop_ soon; a blocking receive
            // would hang the destructor when no query comes.
            if (poll(&p, 1, 50) <= 0)
                continue;
            // Filled in by recvfrom with the sender's address, which is where the replies go.
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const auto n =
                recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            {
                std::lock_guard lock(mutex_);
                // recvfrom gives -1 on failure; without the lower bound of 0 that would turn into
                // a huge size.
                query_.assign(buf, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
            }
            for (const auto& r : replies_)
                sendto(fd_, r.data(), r.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
        }
    }
    std::vector<std::string> replies_;
    int fd_ = -1;
    int port_ = 0;
    // Set by the test's thread and read by the serving one, hence atomic.
    std::atomic<bool> stop_ = false;
    // Mutable so that query(), which is const, can lock it.
    mutable std::mutex mutex_;
    std::string query_;
    std::thread thread_;
};

// Sends discovery to the responder's own port on loopback, so no other machine can answer.
std::optional<std::string> search(const Responder& r, double timeout = 0.5) {
    DiscoveryOptions o;
    o.address = "127.0.0.1";
    o.port = r.port();
    o.receive_timeout_s = timeout;
    return find_server(o);
}

TEST(Discovery, NoAnswerEndsAfterTheTimeoutWithNothing) {
    Responder silent({});
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    // The responder receives the query but has no replies to send, so the search has to run into
    // its timeout.
    EXPECT_FALSE(search(silent, 2.0));
    const auto waited = std::chrono::steady_clock::now() - start;
    // 100 ms of slack below the 2 s allows for timer rounding; the limit of 3 s shows that the
    // wait is not repeated.
    EXPECT_GE(waited, 1900ms);
    EXPECT_LT(waited, 3s);
    EXPECT_TRUE(log.contains("info Servers 0"));
    EXPECT_EQ(silent.query(), "Kestro5");
}

TEST(Discovery, ReplyRules) {
    // error tells whether a failure is logged, which is separate from url: a search can log an
    // error and still return a server.
    struct Case {
        std::vector<std::string> replies;
        std::optional<std::string> url;
        bool error;
    };
    // 2013 bytes in one datagram; the port near the front must still be read.
    const std::string big = "Kestro5_4443_" + std::string(2000, 'x');
    // Replies are split at underscores. The second field is the port, with spaces and line ends
    // trimmed, and "Kestro5" may stand in another field, as in "x_6000_Kestro5". A reply without
    // that word is passed over silently, while one that has it but no usable port logs an error.
    // The host in the URL is the address the reply came from.
    const Case cases[] = {
        {{"Kestro5_9999"}, "https://127.0.0.1:9999", false},
        {{"Kestro5_ 8443 \r\n"}, "https://127.0.0.1:8443", false},
        {{"Kestro5_7000_extra_fields"}, "https://127.0.0.1:7000", false},
        {{"x_6000_Kestro5"}, "https://127.0.0.1:6000", false},
        {{"hello", "Kestro5_5000"}, "https://127.0.0.1:5000", false},
        {{"Kestro5"}, std::nullopt, true},
        {{"Kestro5_80", "Kestro5"}, "https://127.0.0.1:80", true},  // earlier finds stay
        {{"Kestro5_port"}, std::nullopt, true},
        {{std::string("Kestro5_\xff\xfe")}, std::nullopt, true},
        {{"kestro5_9000"}, std::nullopt, false},  // case counts
        {{big}, "https://127.0.0.1:4443", false},
    };
    for (const auto& c : cases) {
        // A new responder for each case, so no late datagram from the case before can reach this
        // search.
        Responder r(c.replies);
        LogCapture log;
        EXPECT_EQ(search(r), c.url) << c.replies.front().substr(0, 20);
        EXPECT_EQ(log.any_contains("error Failed to find server: "), c.error)
            << c.replies.front().substr(0, 20);
    }
}

TEST(Discovery, AtMostFiveRepliesAndAChoiceAmongThem) {
    std::vector<std::string> replies;
    // Seven replies are sent in this order, so the last two, 1006 and 1007, lie beyond the five
    // that are considered.
    for (int port : {1001, 1002, 1003, 1004, 1005, 1006, 1007})
        replies.push_back("Kestro5_" + std::to_string(port));
    std::set<std::string> seen;
    // One search cannot show a choice. With an even pick among five, 30 rounds giving the same
    // server would have a chance of 1 in 5^29.
    for (int i = 0; i < 30; ++i) {
        Responder r(replies);
        const auto url = search(r, 0.3);
        ASSERT_TRUE(url);
        seen.insert(*url);
    }
    // More than one server is enough; asking for all five could fail by chance.
    EXPECT_GT(seen.size(), 1u);
    EXPECT_EQ(seen.count("https://127.0.0.1:1006"), 0u);
    EXPECT_EQ(seen.count("https://127.0.0.1:1007"), 0u);
}

}  // namespace
}  // namespace kestro
