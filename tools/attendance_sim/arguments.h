#pragma once

#include <optional>
#include <string>

#include "core/model/json_text.h"

namespace sim {

struct Arguments {
    std::string dir;  // CA, server key, registered devices
    int port = 9999;
    int discovery_port = 35892;
    std::string token = "12345678";
    std::string assign = "none";  // user, group or none
    kestro::Json settings;        // the device settings every device gets
    bool keep_tokens = false;     // issued tokens outlast a restart (kept in dir)
    bool tarpit = false;          // accept TCP on port, never answer (no HTTPS, no discovery)
    bool hostile = false;         // answer as a compromised server (see hostile.h)
};

// The command line's settings over the defaults; absent after a usage
// message on standard error.
std::optional<Arguments> parse_arguments(int argc, char** argv);

}  // namespace sim
