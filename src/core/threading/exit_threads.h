#pragma once

#include <functional>
#include <string>

namespace kestro {

// Starts a named thread that the process waits for before it exits (the
// heartbeat, registration attempts, server searches): its starter may go
// before it, and it ends within one server exchange.
void keep_until_exit(std::string name, std::function<void()> body);

// Joins every such thread. On the UI thread it keeps serving the calls that
// workers queue for it while it waits, so a worker waiting for the UI thread
// cannot deadlock the exit.
void join_exit_threads();

}  // namespace kestro
