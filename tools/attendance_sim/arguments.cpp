#include "tools/attendance_sim/arguments.h"

#include <filesystem>
#include <iostream>

namespace sim {

std::optional<Arguments> parse_arguments(int argc, char** argv) {
    Arguments out;
    out.dir = std::filesystem::temp_directory_path() / "kestro-sim";
    out.settings = kestro::Json::object();
    out.settings["HIDE_USERLIST"] = "";
    out.settings["RESULT_DIALOG_TIMEOUT"] = "5";
    const auto usage = [] {
        std::cerr
            << "usage: attendance-sim [--dir DIR] [--port N] [--discovery-port N] [--token T]"
               " [--assign user|group|none] [--setting KEY=VALUE]... [--keep-tokens] [--tarpit]"
               " [--hostile]"
            << std::endl;
        return std::nullopt;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--keep-tokens" || arg == "--tarpit" || arg == "--hostile") {
            (arg == "--tarpit"    ? out.tarpit
             : arg == "--hostile" ? out.hostile
                                  : out.keep_tokens) = true;
            continue;
        }
        if (arg != "--dir" && arg != "--port" && arg != "--discovery-port" && arg != "--token" &&
            arg != "--assign" && arg != "--setting")
            return usage();
        if (i + 1 >= argc) {
            std::cerr << arg << " needs a value" << std::endl;
            return usage();
        }
        const std::string value = argv[++i];
        try {
            if (arg == "--dir") {
                out.dir = value;
            } else if (arg == "--port") {
                out.port = std::stoi(value);
            } else if (arg == "--discovery-port") {
                out.discovery_port = std::stoi(value);
            } else if (arg == "--token") {
                out.token = value;
            } else if (arg == "--assign") {
                out.assign = value;
            } else {  // --setting
                const auto eq = value.find('=');
                out.settings[value.substr(0, eq)] =
                    eq == std::string::npos ? "" : value.substr(eq + 1);
            }
        } catch (const std::exception&) {
            std::cerr << arg << " needs a number" << std::endl;
            return usage();
        }
    }
    return out;
}

}  // namespace sim
