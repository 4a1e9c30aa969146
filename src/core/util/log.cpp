/*
 * Builds spdlog's default logger from a YAML mapping. configure checks the keys, level, pattern
 * and every sink before it installs anything, so a configuration it refuses leaves the current
 * logger in use. configure_from_file loads the mapping from a file and adds the path to the errors
 * of both steps. Patterns may use %N, a flag added here that prints the thread's name.
 */
#include "core/util/log.h"

#include <spdlog/fmt/fmt.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <yaml-cpp/yaml.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "core/util/thread_name.h"

namespace kestro::logging {

namespace {

// `where` names the setting in the error text, such as "sinks[0]". Names must match exactly, in
// lower case: "Info" is refused.
spdlog::level::level_enum parse_level(const YAML::Node& node, const std::string& where) {
    if (!node.IsScalar())
        throw std::runtime_error(where + ": level must be a name");
    const auto name = node.as<std::string>();
    if (name == "trace")
        return spdlog::level::trace;
    if (name == "debug")
        return spdlog::level::debug;
    if (name == "info")
        return spdlog::level::info;
    if (name == "warning" || name == "warn")
        return spdlog::level::warn;
    if (name == "error")
        return spdlog::level::err;
    if (name == "critical")
        return spdlog::level::critical;
    if (name == "off")
        return spdlog::level::off;
    throw std::runtime_error(where + ": unknown level '" + name + "'");
}

class ThreadNameFlag : public spdlog::custom_flag_formatter {
  public:
    void format(const spdlog::details::log_msg&, const std::tm&,
                spdlog::memory_buf_t& dest) override {
        // Read while the message is formatted. The logger built below is synchronous, so this runs
        // on the thread that logs; formatting on another thread would print that thread's name
        // instead.
        const std::string name = current_thread_name();
        dest.append(name.data(), name.data() + name.size());
    }
    // spdlog clones the formatter, with its custom flags, to give sinks their own. This flag has
    // no state, so a new object is a full copy.
    std::unique_ptr<custom_flag_formatter> clone() const override {
        return std::make_unique<ThreadNameFlag>();
    }
};

std::unique_ptr<spdlog::formatter> make_formatter(const std::string& pattern) {
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    // The flag must be added before the pattern is set, because set_pattern compiles the pattern
    // with the flags known at that moment.
    formatter->add_flag<ThreadNameFlag>('N').set_pattern(pattern);
    return formatter;
}

}  // namespace

void configure(const YAML::Node& config) {
    if (!config.IsMap())
        throw std::runtime_error("log configuration must be a mapping");
    // Refusing unknown keys makes a misspelt one, such as "levels", an error instead of a setting
    // silently ignored.
    for (const auto& entry : config) {
        const auto key = entry.first.as<std::string>();
        if (key != "level" && key != "pattern" && key != "sinks") {
            throw std::runtime_error("log configuration: unknown key '" + key + "'");
        }
    }
    const auto level =
        config["level"] ? parse_level(config["level"], "level") : spdlog::level::info;
    std::string pattern = "%Y-%m-%d %H:%M:%S.%e %l [%N] %v";
    if (config["pattern"]) {
        if (!config["pattern"].IsScalar())
            throw std::runtime_error("pattern must be a text");
        pattern = config["pattern"].as<std::string>();
    }

    std::vector<spdlog::sink_ptr> sinks;
    // An absent key gives a node that tests false and selects stderr. "sinks:" without a value is
    // present but not a list, so it is refused; an empty list is accepted and gives a logger
    // without output.
    const YAML::Node sink_list = config["sinks"];
    if (!sink_list) {
        sinks.push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());
    } else {
        if (!sink_list.IsSequence())
            throw std::runtime_error("sinks must be a list");
        for (std::size_t i = 0; i < sink_list.size(); ++i) {
            const YAML::Node sink = sink_list[i];
            const std::string where = "sinks[" + std::to_string(i) + "]";
            if (!sink.IsMap() || !sink["type"] || !sink["type"].IsScalar()) {
                throw std::runtime_error(where + ": needs a type");
            }
            const auto type = sink["type"].as<std::string>();
            spdlog::sink_ptr made;
            if (type == "stderr") {
                made = std::make_shared<spdlog::sinks::stderr_sink_mt>();
            } else if (type == "stdout") {
                made = std::make_shared<spdlog::sinks::stdout_sink_mt>();
            } else {
                throw std::runtime_error(fmt::format("{}: unknown sink type '{}'", where, type));
            }
            // Applies on top of the logger's level: under a logger at "info", a sink at "error"
            // takes only errors and worse, while one at "debug" still gets no debug messages.
            if (sink["level"])
                made->set_level(parse_level(sink["level"], where));
            sinks.push_back(made);
        }
    }

    auto logger = std::make_shared<spdlog::logger>("kestro", sinks.begin(), sinks.end());
    logger->set_formatter(make_formatter(pattern));
    logger->set_level(level);
    logger->flush_on(spdlog::level::warn);
    // From here on spdlog's free functions, such as spdlog::info, write through this logger; a
    // further call of configure replaces it.
    spdlog::set_default_logger(logger);
}

void configure_from_file(const std::string& path) {
    YAML::Node config;
    // BadFile derives from YAML::Exception, so its handler has to come first for an unreadable
    // file to be told from a malformed one.
    try {
        config = YAML::LoadFile(path);
    } catch (const YAML::BadFile&) {
        throw std::runtime_error("cannot read log configuration " + path);
    } catch (const YAML::Exception& e) {
        throw std::runtime_error("invalid log configuration " + path + ": " + e.what());
    }
    // configure can also raise YAML errors of its own, for example when a key is not a scalar and
    // cannot become a string.
    try {
        configure(config);
    } catch (const YAML::Exception& e) {
        throw std::runtime_error("invalid log configuration " + path + ": " + e.what());
    } catch (const std::runtime_error& e) {
        throw std::runtime_error("invalid log configuration " + path + ": " + e.what());
    }
}

}  // namespace kestro::logging
