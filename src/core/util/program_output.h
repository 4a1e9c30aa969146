#pragma once

#include <string_view>

namespace kestro {

// Prints one line on standard output and flushes it. The lines printed here
// are part of the program's interface (scripts and the service's checks read
// them: the version, the paths, a capture's status code, the camera's
// hot-plug actions); everything else goes to the log.
void print_line(std::string_view line);

}  // namespace kestro
