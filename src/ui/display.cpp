/*
 * Works out from environment variables alone where a display should be, then tests it with a plain
 * Unix socket connection, so no Qt object is needed yet. display_up joins the two steps:
 * display_socket gives a path and socket_answers tries it. An empty path, or a test that cannot be
 * made, counts as up.
 */
#include "ui/display.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace kestro {

bool display_available() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

std::string display_socket() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // A platform such as "offscreen" has no display socket, whatever the other two variables say.
    if (platform != nullptr && *platform != '\0' && std::string_view(platform) != "xcb" &&
        !std::string_view(platform).starts_with("wayland"))
        return {};
    if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland != nullptr && *wayland) {
        // An absolute value is the path itself; a bare name is taken relative to XDG_RUNTIME_DIR.
        if (*wayland == '/')
            return wayland;
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        return runtime != nullptr ? std::string(runtime) + "/" + wayland : std::string();
    }
    const char* x11 = std::getenv("DISPLAY");
    if (x11 == nullptr || x11[0] != ':')
        return {};
    // The screen part is dropped: ":0.1" becomes "0.1", then "0", and gives "/tmp/.X11-unix/X0".
    std::string number(x11 + 1);
    number = number.substr(0, number.find('.'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return {};
    return "/tmp/.X11-unix/X" + number;
}

bool socket_answers(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that just fills sun_path is refused too, as no room is left for its ending zero.
    if (path.size() >= sizeof address.sun_path) {
        close(fd);
        return true;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const bool answered = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answered;
}

bool display_up() {
    const std::string path = display_socket();
    return path.empty() || socket_answers(path);
}

}  // namespace kestro
