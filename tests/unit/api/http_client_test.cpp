#include "core/api/http_client.h"

#include "core/api/api.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "api_fixture.h"
#include "eventually.h"
#include "log_capture.h"
#include "server_fixture.h"
#include "temp_dir.h"
#include "testing/https_server.h"

namespace kestro {
namespace {

using test::HttpsServer;
using test::LogCapture;
using test::Reply;
using test::TempDir;
using namespace std::chrono_literals;

using ApiTest = test::ApiFixture;
constexpr const char* TOKEN_REPLY = test::API_TOKEN_REPLY;
DeviceView device_view() {
    return test::api_device_view();
}

TEST_F(ApiTest, RedirectsAreFollowed) {
    Reply moved = Reply::json(307, "");
    moved.headers = {{"Location", server.url() + "/api/device/v5/moved"}};
    server.script("POST", "/api/device/v5/unregister", moved);
    server.script("POST", "/api/device/v5/moved",
                  Reply::json(200, R"({"statusDescription": "", "statusCode": "SUCCESS"})"));
    auto api = service();
    EXPECT_TRUE(api.unregister().success());
}

// A plain TCP listener on loopback that keeps whatever it is sent.
class PlainListener {
  public:
    PlainListener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(fd_, 4) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("PlainListener: cannot listen on loopback");
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (poll(&p, 1, 50) <= 0)
                    continue;
                const int client = accept(fd_, nullptr, nullptr);
                char buf[4096];
                pollfd c{client, POLLIN, 0};
                while (!stop_ && poll(&c, 1, 200) > 0) {
                    const auto n = recv(client, buf, sizeof buf, 0);
                    if (n <= 0)
                        break;
                    std::lock_guard lock(mutex_);
                    received_.append(buf, static_cast<std::size_t>(n));
                }
                ::close(client);
            }
        });
    }
    ~PlainListener() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }

  private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_ = false;
    mutable std::mutex mutex_;
    std::string received_;
    std::thread thread_;
};

// The token request carries the device password in its body: a redirect may
// keep it on the same server, never take it to plain http or elsewhere.
TEST_F(ApiTest, RedirectsStayOnTheSameServer) {
    PlainListener plain;
    HttpsServer other(pki);  // trusted, but another server
    other.script("POST", "/oauth/token", Reply::json(200, TOKEN_REPLY));
    struct Case {
        const char* name;
        std::string location;
        bool followed;
    };
    const Case cases[] = {
        {"same server", server.url() + "/oauth/token2", true},
        {"relative", "/oauth/token2", true},
        {"plain http", plain.url() + "/oauth/token", false},
        {"another server", other.url() + "/oauth/token", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clear_script();
        Reply moved = Reply::json(307, "");
        moved.headers = {{"Location", c.location}};
        server.script("POST", "/oauth/token", moved);
        server.script("POST", "/oauth/token2", Reply::json(200, TOKEN_REPLY));
        auto api = service();
        LogCapture log;
        if (c.followed) {
            EXPECT_NO_THROW(api.get_token());
        } else {
            EXPECT_THROW(api.get_token(), CannotConnectServer);
        }
    }
    std::this_thread::sleep_for(300ms);  // anything sent would have arrived by now
    EXPECT_EQ(plain.received(), "");
    EXPECT_TRUE(other.requests().empty());
}

// A reply bigger than any real one is refused without being read whole; a
// server trickling a byte at a time cannot hold a call past its deadline.
TEST_F(ApiTest, OversizedAndTricklingRepliesEndTheCall) {
    // A well-formed thumbnail reply, only far too big.
    std::string huge = R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": ")";
    huge.append(http::MAX_REPLY_BYTES, 'A');
    huge += "\"}";
    server.script("GET", "/api/device/v5/person/S1/thumbnail", Reply::json(200, huge));
    EXPECT_THROW(service().get_person_thumbnail("S1"), CannotConnectServer);
    // A refusal stays the refusal it is, however long its text.
    for (const int status : {401, 403, 500}) {
        SCOPED_TRACE(status);
        server.clear_script();
        server.script("POST", "/oauth/token", Reply::json(status, huge));
        EXPECT_THROW(service().get_token(), DeviceNotRegistered);
    }
    server.clear_script();
    server.script("POST", "/oauth/token", Reply::json(200, TOKEN_REPLY));
    server.script("POST", "/api/device/v5/registerevent", Reply::json(401, huge));
    EXPECT_THROW(service().register_event({1}, "FACE"), DeviceNotRegistered);

    options.connect_timeout = 1s;
    options.read_timeout = 1s;  // a deadline of 1 + 1 + the margin
    Reply trickle = Reply::json(200, R"({"statusDescription": "", "statusCode": "SUCCESS"})");
    trickle.trickle = 250ms;  // the whole body would take 13 s
    server.clear_script();
    server.script("POST", "/oauth/token", Reply::json(200, TOKEN_REPLY));
    server.script("POST", "/api/device/v5/unregister", trickle);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(service().unregister(), CannotConnectServer);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s + http::DEADLINE_MARGIN + 3s);
}

TEST(CaBundle, AnUnreadableFileIsNamedOnceInTheLog) {
    LogCapture log;
    EXPECT_TRUE(http::check_ca_bundle(""));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(http::check_ca_bundle("/nonexistent/ca.pem"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("KESTRO_CA_BUNDLE"), std::string::npos);
    EXPECT_NE(log.lines()[0].find("/nonexistent/ca.pem"), std::string::npos);
}

TEST_F(ApiTest, ConnectFailureAndReadTimeout) {
    auto api = service();
    api.get_token();
    // Nobody answers: a read time-out, after about the read time-out.
    server.script("POST", "/api/device/v5/unregister", Reply::silent());
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(api.unregister(), CannotConnectServer);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 1900ms);
    EXPECT_LT(waited, 6s);
    // A dropped connection is a connection failure too.
    server.script("POST", "/api/device/v5", Reply::dropped());
    EXPECT_THROW(api.update_device(*session.device_view()->device), CannotConnectServer);
    EXPECT_TRUE(log.lines().empty());  // none of these is logged

    const std::string url = server.url();
    server.stop();  // nothing listens on the port any more
    session.update_session(device_view(), false, url, true);
    auto fresh = service();
    try {
        fresh.get_token();
        ADD_FAILURE();
    } catch (const CannotConnectServer& e) {
        EXPECT_EQ(e.what(), "Failed to connect to " + url);
    }
}

TEST_F(ApiTest, CertificatesThatAreNotTrustedAreRefused) {
    TempDir other_dir;
    const auto other = test::make_test_pki(other_dir.str(), "Someone Else CA");
    HttpsServer stranger(other);
    TempDir wrong_dir;
    // Signed by our CA, but for another host name.
    const auto wrong_host =
        test::make_test_pki(wrong_dir.str(), "Kestro Test CA", {"example.invalid"});
    HttpsServer mismatched(wrong_host);
    http::CallOptions trust_wrong = options;
    trust_wrong.extra_ca_file = wrong_host.ca_file;
    for (const auto& [url, opts] :
         {std::pair{stranger.url(), options}, std::pair{mismatched.url(), trust_wrong}}) {
        session.update_session(device_view(), false, url, true);
        DataService api(session, opts);
        EXPECT_THROW(api.get_token(), CannotConnectServer) << url;
    }
    EXPECT_TRUE(stranger.requests().empty());
    EXPECT_TRUE(mismatched.requests().empty());
}

// Whether a failed call could have reached the server: only a failure before
// any byte of the request left (nobody listening, an untrusted certificate)
// is certain; a read time-out or a dropped connection is not.
TEST_F(ApiTest, FailuresSayWhetherTheRequestCouldHaveReachedTheServer) {
    const auto never_sent = [](auto call) -> std::optional<bool> {
        try {
            call();
        } catch (const CannotConnectServer& e) {
            return e.never_sent();
        }
        return std::nullopt;
    };
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xD9};
    auto api = service();
    api.get_token();
    server.script("POST", "/api/device/v5/registerevent", Reply::silent());
    EXPECT_EQ(never_sent([&] { api.register_event(jpeg, "FACE"); }), false) << "read time-out";
    server.script("POST", "/api/device/v5/registerevent", Reply::dropped());
    EXPECT_EQ(never_sent([&] { api.register_event(jpeg, "FACE"); }), false) << "dropped";
    Reply redirect = Reply::json(307, "");
    redirect.headers = {{"Location", "https://127.0.0.1:1/api/device/v5/registerevent"}};
    server.script("POST", "/api/device/v5/registerevent", redirect);
    EXPECT_EQ(never_sent([&] { api.register_event(jpeg, "FACE"); }), false)
        << "the first request of a redirect reached the server";

    TempDir other_dir;
    HttpsServer stranger(test::make_test_pki(other_dir.str(), "Someone Else CA"));
    session.update_session(device_view(), false, stranger.url(), true);
    auto untrusted = service();
    EXPECT_EQ(never_sent([&] { untrusted.register_event(jpeg, "FACE"); }), true) << "untrusted";

    const std::string url = server.url();
    server.stop();
    session.update_session(device_view(), false, url, true);
    auto refused = service();
    EXPECT_EQ(never_sent([&] { refused.register_event(jpeg, "FACE"); }), true) << "refused";
}

// The face event is in flight only once its request is about to be written:
// the hook runs after the token request and the secure handshake, before the
// server sees the event; a server that accepts TCP but never completes the
// handshake (a tarpit) never gets that far; a hook that says no stops it
// there, unsent.
TEST_F(ApiTest, TheRequestIsWrittenOnlyAfterTheHook) {
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xD9};
    auto api = service();
    std::vector<std::size_t> seen_at_hook;  // event requests the server had seen then
    const auto hook = [&](bool answer) {
        return std::function<bool()>([&, answer] {
            seen_at_hook.push_back(requests_to("/api/device/v5/registerevent"));
            return answer;
        });
    };
    server.script("POST", "/api/device/v5/registerevent", Reply::json(200, test::API_OK_EVENT));
    EXPECT_TRUE(api.register_event(jpeg, "FACE", hook(true)).success());
    EXPECT_EQ(seen_at_hook, std::vector<std::size_t>{0});
    EXPECT_EQ(requests_to("/oauth/token"), 1u) << "the token request has no hook";

    try {
        api.register_event(jpeg, "FACE", hook(false));
        ADD_FAILURE();
    } catch (const CannotConnectServer& e) {
        EXPECT_TRUE(e.never_sent());
    }
    EXPECT_EQ(requests_to("/api/device/v5/registerevent"), 1u) << "stopped, unsent";

    // A port that accepts connections and never answers the handshake.
    const int tarpit = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(tarpit, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(tarpit, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(tarpit, 8), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(tarpit, reinterpret_cast<sockaddr*>(&address), &length), 0);
    session.update_session(device_view(), false,
                           "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)), true);
    seen_at_hook.clear();
    http::Request request;
    request.method = "POST";
    request.url = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x";
    request.options = options;
    request.options.before_request = hook(true);
    try {
        http::perform(request);
        ADD_FAILURE();
    } catch (const http::Failure& failure) {
        EXPECT_FALSE(failure.request_sent());
    }
    EXPECT_TRUE(seen_at_hook.empty());
    close(tarpit);
}

// Nothing travels in clear unless a test lab turns plain http on: refused
// before any connection, the listener sees not a byte.
TEST(PlainHttp, RefusedBeforeAnyByteUnlessAllowed) {
    PlainListener plain;
    http::Request request;
    request.method = "POST";
    request.url = plain.url() + "/oauth/token";
    request.body = "password=secret";
    request.options.connect_timeout = 2s;
    request.options.read_timeout = 1s;
    ASSERT_FALSE(http::plain_http_allowed());
    try {
        http::perform(request);
        ADD_FAILURE() << "plain http went";
    } catch (const http::Failure& failure) {
        EXPECT_EQ(failure.kind(), http::FailureKind::bad_url);
        EXPECT_FALSE(failure.request_sent());
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(plain.received(), "");

    http::allow_plain_http(true);
    EXPECT_THROW(http::perform(request), http::Failure);  // the listener never answers
    http::allow_plain_http(false);
    EXPECT_TRUE(
        test::eventually([&] { return plain.received().find("secret") != std::string::npos; }, 2s));
}

TEST(RetryAfter, SecondsOrADateBounded) {
    const std::time_t now = 1'800'000'000;
    struct Case {
        const char* value;
        std::optional<long long> seconds;
    };
    for (const auto& c : {Case{"30", 30}, Case{"120", 120}, Case{"0", 1}, Case{"-5", 1},
                          Case{"86400", 3600}, Case{"99999999999999999999999", 3600},
                          // A minute after `now` (2027-01-15 08:00:00 UTC).
                          Case{"Fri, 15 Jan 2027 08:01:00 GMT", 60}, Case{"soon", std::nullopt},
                          Case{"", std::nullopt}, Case{"12 s", std::nullopt}}) {
        SCOPED_TRACE(c.value);
        const auto parsed = http::parse_retry_after(c.value, now);
        ASSERT_EQ(parsed.has_value(), c.seconds.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->count(), *c.seconds);
        }
    }
}

TEST(FormEncoding, PercentEscapesAndPlus) {
    EXPECT_EQ(http::form_encode({{"a b", "x&y=z"}, {"t", "1234 5678"}, {"u", "é~._-"}}),
              "a+b=x%26y%3Dz&t=1234+5678&u=%C3%A9~._-");
}

}  // namespace
}  // namespace kestro
