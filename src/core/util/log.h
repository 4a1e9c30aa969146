#pragma once

#include <string>

#include <spdlog/spdlog.h>

namespace YAML {
class Node;
}

namespace kestro::logging {

// Configures the process-wide logger from the mapping of log.yaml:
//
//   level: info                 # debug | info | warning | error | critical | off
//   pattern: "%Y-%m-%d %H:%M:%S.%e %l [%N] %v"   # spdlog pattern; %N = thread name
//   sinks:                      # optional, default one stderr sink
//     - type: stderr            # stderr | stdout
//       level: debug            # optional, default: everything the logger passes
//
// Throws std::runtime_error naming what is wrong; the logger is left as it was.
void configure(const YAML::Node& config);

// Reads, parses and applies a log.yaml file; throws std::runtime_error.
void configure_from_file(const std::string& path);

// Boolean words as they appear inside log lines.
inline const char* bool_text(bool value) {
    return value ? "True" : "False";
}

}  // namespace kestro::logging
