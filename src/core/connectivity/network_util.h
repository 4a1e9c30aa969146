#pragma once

namespace kestro {

// True when the machine has an IPv4 route towards 254.254.254.254: a UDP
// socket is connected there (which sends nothing) and closed again.
bool is_connected();

}  // namespace kestro
