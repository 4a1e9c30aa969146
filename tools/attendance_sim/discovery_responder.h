#pragma once

#include <atomic>

namespace sim {

// Answers the kiosk's server search on 127.0.0.1:`port` with
// "Kestro5_<https_port>" until `stopping`.
void discovery_responder(int port, int https_port, const std::atomic<bool>& stopping);

}  // namespace sim
