#pragma once

#include <string>

namespace kestro {

// Names the calling thread (at most 15 characters reach the kernel), so that
// top -H, gdb and the log show each thread's role.
void set_thread_name(const std::string& name);
std::string current_thread_name();

}  // namespace kestro
