/*
 * Answers UDP searches on loopback with the HTTPS port, in a loop that blocks its caller until the
 * stop flag is set; main therefore gives it a thread of its own and joins it after setting the
 * flag.
 */
#include "tools/attendance_sim/discovery_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <string>

namespace sim {

void discovery_responder(int port, int https_port, const std::atomic<bool>& stopping) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::cerr << "discovery: cannot bind 127.0.0.1:" << port << std::endl;
        ::close(fd);
        return;
    }
    // Port 9999 gives "Kestro5_9999".
    const std::string reply = "Kestro5_" + std::to_string(https_port);
    char buf[2048];
    while (!stopping) {
        pollfd p{fd, POLLIN, 0};
        // The 200 ms limit brings the loop back to the stop flag even when no datagram arrives.
        if (poll(&p, 1, 200) <= 0)
            continue;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const auto n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0)
            continue;
        // The datagram has no terminating zero, so its length bounds the search; the marker may
        // stand anywhere in it.
        if (std::string(buf, static_cast<std::size_t>(n)).find("Kestro5") == std::string::npos)
            continue;
        sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
    ::close(fd);
}

}  // namespace sim
