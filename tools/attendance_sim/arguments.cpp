#include "tools/attendance_sim/arguments.h"

#include <getopt.h>

#include <charconv>
#include <filesystem>
#include <iostream>

namespace sim {

namespace {

// A TCP/UDP port: the whole text a number from 1 to 65535.
std::optional<int> port_number(const char* text) {
    const std::string_view value(text);
    int port = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || port < 1 ||
        port > 65535)
        return std::nullopt;
    return port;
}

enum Option : int {
    DIR = 1,
    PORT,
    DISCOVERY_PORT,
    TOKEN,
    ASSIGN,
    SETTING,
    KEEP_TOKENS,
    TARPIT,
    HOSTILE
};

}  // namespace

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
    static const option options[] = {
        {"dir", required_argument, nullptr, DIR},
        {"port", required_argument, nullptr, PORT},
        {"discovery-port", required_argument, nullptr, DISCOVERY_PORT},
        {"token", required_argument, nullptr, TOKEN},
        {"assign", required_argument, nullptr, ASSIGN},
        {"setting", required_argument, nullptr, SETTING},
        {"keep-tokens", no_argument, nullptr, KEEP_TOKENS},
        {"tarpit", no_argument, nullptr, TARPIT},
        {"hostile", no_argument, nullptr, HOSTILE},
        {nullptr, 0, nullptr, 0},
    };
    optind = 0;  // a fresh scan, whatever ran before
    // Long options only; getopt itself names an unknown one or a missing value.
    for (int option = 0; (option = getopt_long(argc, argv, ":", options, nullptr)) != -1;) {
        switch (option) {
            case DIR:
                out.dir = optarg;
                break;
            case PORT:
            case DISCOVERY_PORT: {
                const auto port = port_number(optarg);
                if (!port) {
                    std::cerr << (option == PORT ? "--port" : "--discovery-port")
                              << " needs a port number (1-65535), not '" << optarg << "'"
                              << std::endl;
                    return usage();
                }
                (option == PORT ? out.port : out.discovery_port) = *port;
                break;
            }
            case TOKEN:
                out.token = optarg;
                break;
            case ASSIGN:
                out.assign = optarg;
                if (out.assign != "user" && out.assign != "group" && out.assign != "none") {
                    std::cerr << "--assign takes user, group or none, not '" << optarg << "'"
                              << std::endl;
                    return usage();
                }
                break;
            case SETTING: {
                const std::string value(optarg);
                const auto eq = value.find('=');
                out.settings[value.substr(0, eq)] =
                    eq == std::string::npos ? "" : value.substr(eq + 1);
                break;
            }
            case KEEP_TOKENS:
                out.keep_tokens = true;
                break;
            case TARPIT:
                out.tarpit = true;
                break;
            case HOSTILE:
                out.hostile = true;
                break;
            case ':':
                std::cerr << argv[optind - 1] << " needs a value" << std::endl;
                return usage();
            default:
                std::cerr << "unknown option " << argv[optind - 1] << std::endl;
                return usage();
        }
    }
    if (optind < argc) {
        std::cerr << "unexpected argument " << argv[optind] << std::endl;
        return usage();
    }
    return out;
}

}  // namespace sim
