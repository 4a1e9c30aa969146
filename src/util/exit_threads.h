#pragma once

#include <chrono>
#include <thread>

namespace kestro {

// Threads that the process waits for before it exits (the heartbeat): their
// owners may go before them, so they are handed over here.
void keep_until_exit(std::thread thread);
// Joins every thread handed over; called once the UI has closed, so no thread
// can be waiting for the UI thread any more.
void join_exit_threads();

}  // namespace kestro
