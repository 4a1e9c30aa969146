/*
 * Looks for a server by UDP: sends one datagram, gathers the replies and returns the https URL of
 * one of them, picked at random. The host is the sender's address, and reply_port() reads the port
 * from the text. Socket errors are logged, not thrown: before the gathering they end the search,
 * during it the servers found so far still count.
 */
#include "core/api/discovery.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config/preference.h"
#include "core/model/json_text.h"
#include "core/util/unique_handle.h"
#include "core/util/utf8.h"

namespace kestro {

namespace {

// The datagram as printable text, other bytes as \xNN.
std::string printable(std::string_view bytes) {
    std::string out = "b'";
    char buf[8];
    // Taken as unsigned, since a negative char would be widened and printed as ffffff80 instead of
    // 80. Quote and backslash are escaped so that a real line feed, \x0a, differs from those four
    // characters in the datagram, \\x0a.
    for (const unsigned char c : bytes) {
        if (c == '\\' || c == '\'') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out + "'";
}

// The port: the second "_"-separated field, blanks and line ends around it allowed.
int reply_port(std::string_view reply) {
    if (!is_valid_utf8(reply))
        throw std::runtime_error("reply is not UTF-8");
    const auto first = reply.find('_');
    if (first == std::string_view::npos)
        throw std::runtime_error("reply has no port field");
    // From "A_ 8443\n_B" this leaves " 8443\n_B", the next line " 8443\n", and the trimming
    // "8443". Without a second "_" the field runs to the end of the reply.
    auto field = reply.substr(first + 1);
    field = field.substr(0, field.find('_'));
    const auto begin = field.find_first_not_of(" \t\r\n\v\f");
    const auto end = field.find_last_not_of(" \t\r\n\v\f");
    if (begin == std::string_view::npos)
        throw std::runtime_error("port is not a number");
    field = field.substr(begin, end - begin + 1);
    // Nine digits are at most 999999999, which fits a 32-bit int, so the sum below cannot
    // overflow. The range of ports is checked by find_server().
    if (field.size() > 9)
        throw std::runtime_error("port is not a number");
    int port = 0;
    for (const char c : field) {
        // Signs and inner blanks are refused too, such as "-1" or "80 80".
        if (c < '0' || c > '9')
            throw std::runtime_error("port is not a number");
        port = port * 10 + (c - '0');
    }
    return port;
}

}  // namespace

std::optional<std::string> find_server(const DiscoveryOptions& options) {
    const std::string address =
        options.address.empty() ? preference::discovery_address() : options.address;
    const UniqueFd sock(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    std::vector<std::pair<std::string, int>> servers;
    try {
        if (sock.get() < 0)
            throw std::runtime_error(std::string("OSError: ") + std::strerror(errno));
        const int one = 1;
        // Without this option sendto() to a broadcast address fails with EACCES.
        setsockopt(sock.get(), SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(options.port));
        // Accepts dotted IPv4 addresses only; a host name is not looked up and ends the search.
        if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) {
            throw std::runtime_error("OSError: bad address " + address);
        }
        const std::string_view magic = DISCOVERY_MAGIC;
        if (sendto(sock.get(), magic.data(), magic.size(), 0, reinterpret_cast<sockaddr*>(&to),
                   sizeof to) < 0) {
            throw std::runtime_error(std::string("OSError: ") + std::strerror(errno));
        }
        // The socket option wants whole seconds and the remaining microseconds apart: 2.5 s
        // becomes 2 and 500000.
        const auto whole =
            std::chrono::duration_cast<std::chrono::seconds>(options.receive_timeout);
        timeval timeout{};
        timeout.tv_sec = static_cast<time_t>(whole.count());
        timeout.tv_usec = static_cast<suseconds_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(options.receive_timeout - whole)
                .count());
        // Applies to each recvfrom(), not to the search as a whole: every datagram that arrives
        // starts the wait anew.
        setsockopt(sock.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        spdlog::info("Start to receive message");
        char buf[1024];
        // A receive error caught by this inner try ends only the gathering, and the choice below
        // still takes place.
        try {
            // Bad replies do not count against the limit, but a flood of
            // them cannot keep the search going for ever either.
            constexpr int MAX_DATAGRAMS = 64;
            for (int datagrams = 0; datagrams < MAX_DATAGRAMS &&
                                    static_cast<int>(servers.size()) < options.reply_limit;
                 ++datagrams) {
                sockaddr_in from{};
                socklen_t len = sizeof from;
                // A longer datagram is cut to the size of buf. Nothing terminates the text, so n
                // is its only length.
                const auto n = recvfrom(sock.get(), buf, sizeof buf, 0,
                                        reinterpret_cast<sockaddr*>(&from), &len);
                if (n < 0) {
                    if (errno == EAGAIN || errno == EWOULDBLOCK)
                        break;  // quiet for the time-out: done
                    throw std::runtime_error(std::string("OSError: ") + std::strerror(errno));
                }
                const std::string_view reply(buf, static_cast<std::size_t>(n));
                char host[INET_ADDRSTRLEN] = {};
                inet_ntop(AF_INET, &from.sin_addr, host, sizeof host);
                spdlog::info("received message: {} {}", printable(reply), host);
                if (reply.find(magic) == std::string_view::npos)
                    continue;
                int port = 0;
                // Caught right here so that one bad port skips its datagram and does not end the
                // loop.
                try {
                    port = reply_port(reply);
                } catch (const std::runtime_error& e) {
                    spdlog::info("Server {} ignored: {}", host, e.what());
                    continue;
                }
                if (port < 1 || port > 65535) {
                    spdlog::info("Server {} ignored: port {} out of range", host, port);
                    continue;
                }
                // Replies are not compared, so a server that answers twice counts twice, towards
                // the limit and in the draw.
                servers.emplace_back(host, port);
            }
        } catch (const std::exception& e) {
            spdlog::error("Failed to find server: {}", e.what());
        }
    } catch (const std::exception& e) {
        spdlog::error("Failed to find server: {}", e.what());
        return std::nullopt;
    }
    spdlog::info("Servers {}", servers.size());
    if (servers.empty())
        return std::nullopt;
    // One generator per thread, seeded at first use, needs no lock.
    static thread_local std::mt19937 engine{std::random_device{}()};
    // Both bounds are inclusive: three servers give 0 to 2. The list must not be empty here, or
    // size() - 1 would wrap around.
    const auto& [host, port] =
        servers[std::uniform_int_distribution<std::size_t>(0, servers.size() - 1)(engine)];
    return "https://" + host + ":" + std::to_string(port);
}

}  // namespace kestro
