#pragma once

#include <functional>

namespace sim {

// A server that is there and is not: listens on 127.0.0.1:`port`, accepts
// every connection and never reads or writes on it, so a client's TLS
// handshake stalls until its own time-out. Prints "tarpit: holding
// connection N" for each one; returns when `stop_requested()` (asked
// every 200 ms), closing them all.
// False when the port cannot be bound.
bool run_tarpit(int port, const std::function<bool()>& stop_requested);

}  // namespace sim
