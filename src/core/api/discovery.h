#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace kestro {

inline constexpr const char* DISCOVERY_MAGIC = "Kestro5";
inline constexpr int DISCOVERY_PORT = 35892;

struct DiscoveryOptions {
    std::string address;  // KESTRO_DISCOVERY_ADDRESS when empty
    int port = DISCOVERY_PORT;
    std::chrono::milliseconds receive_timeout{2000};  // quiet this long: the search ends
    int reply_limit = 5;
};

// Sends the discovery datagram and collects the servers that answer; gives
// "https://<sender>:<port>" of one of them, chosen at random, or nothing.
std::optional<std::string> find_server(const DiscoveryOptions& options = {});

}  // namespace kestro
