#pragma once

#include <string>

namespace kestro {

// True when a display is named: DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM.
bool display_available();

// A local display's socket (":N" for X11, WAYLAND_DISPLAY's), if there is
// one to wait for; empty for a remote display or one Qt finds by itself.
std::string display_socket();

// True unless `path` is a socket that refuses a connection: a display that
// is not up yet. True too when there is nothing to learn (Qt will say).
bool socket_answers(const std::string& path);

// True when the display can be reached now, or there is no socket to try.
bool display_up();

}  // namespace kestro
