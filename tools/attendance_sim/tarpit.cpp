/*
 * Keeps accepted sockets open in a list without touching them, while one loop alternates between a
 * short wait for clients and the caller's stop question.
 */
#include "tools/attendance_sim/tarpit.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iostream>
#include <vector>

namespace sim {

bool run_tarpit(int port, const std::function<bool()>& stop_requested) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    const int one = 1;
    // Has to come before bind, so that a new run can take the port while old connections are still
    // in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 64) != 0) {
        std::cerr << "tarpit: cannot listen on 127.0.0.1:" << port << std::endl;
        ::close(fd);
        return false;
    }
    std::cout << "TLS tarpit on 127.0.0.1:" << port << std::endl;
    std::vector<int> held;
    while (!stop_requested()) {
        pollfd p{fd, POLLIN, 0};
        // Zero means the 200 ms ran out, a negative value an error such as a signal; both lead
        // back to the stop question.
        if (poll(&p, 1, 200) <= 0)
            continue;
        const int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        held.push_back(client);
        std::cout << "tarpit: holding connection " << held.size() << std::endl;
    }
    for (const int client : held)
        ::close(client);
    ::close(fd);
    return true;
}

}  // namespace sim
