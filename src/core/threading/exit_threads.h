#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace kestro {

// Starts a named thread that the process waits for before it exits (the
// heartbeat, capture and registration attempts, server searches, the
// unregister call): its starter may go before it, and it ends within one
// server exchange.
void keep_until_exit(std::string name, std::function<void()> body);

// Waits up to `timeout` for every such thread. On the UI thread it keeps
// serving the calls that workers queue for it while it waits, so a worker
// waiting for the UI thread cannot deadlock the exit. Returns false when some
// are still running; those stay registered.
bool join_exit_threads(std::chrono::milliseconds timeout);

// Starts a named thread that exit does not join: it owns what it touches
// (shared ownership) and may be stuck in a read that never returns (camera
// capture, QR decoding).
void start_detached(std::string name, std::function<void()> body);

// Waits up to `timeout` for the threads of start_detached to end; false when
// some are still running, and the program then leaves without tearing down
// its statics under them.
bool wait_for_detached_threads(std::chrono::milliseconds timeout);

}  // namespace kestro
