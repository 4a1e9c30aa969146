/*
 * Checks which YAML logging configurations are accepted and what they do to spdlog's default
 * logger. That logger is shared by the whole process, so each successful configure call also
 * changes what a later test in the same run starts from.
 */
#include "core/util/log.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/sink.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <fstream>

#include "temp_dir.h"

namespace kestro {
namespace {

TEST(LogConfig, ShippedConfigurationIsValid) {
    const auto shipped = std::filesystem::path(KESTRO_SOURCE_DIR) / "resources/log.yaml";
    EXPECT_NO_THROW(logging::configure_from_file(shipped.string()));
    EXPECT_EQ(spdlog::default_logger()->level(), spdlog::level::info);
}

TEST(LogConfig, RefusesWhatItCannotApply) {
    test::TempDir dir;
    const auto file = dir.path() / "log.yaml";
    for (const char* text :
         {"level: [1", "- just a list", "level: verbose", "level: warning\nsink: x",
          "sinks: stderr", "sinks:\n  - type: file", "sinks:\n  - level: info",
          "sinks:\n  - type: stderr\n    level: loud"}) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // it is read; opening truncates the text before it.
        std::ofstream(file) << text;
        EXPECT_THROW(logging::configure_from_file(file.string()), std::runtime_error) << text;
    }
    EXPECT_THROW(logging::configure_from_file((dir.path() / "missing.yaml").string()),
                 std::runtime_error);
}

TEST(LogConfig, LevelsAndSinksApply) {
    logging::configure(
        YAML::Load("level: debug\nsinks:\n  - type: stdout\n  - type: stderr\n    level: error"));
    const auto logger = spdlog::default_logger();
    EXPECT_EQ(logger->level(), spdlog::level::debug);
    ASSERT_EQ(logger->sinks().size(), 2u);
    EXPECT_EQ(logger->sinks()[1]->level(), spdlog::level::err);
    logging::configure(YAML::Load("level: warning"));
    // Asked for afresh: `logger` still holds the object fetched before this second call.
    EXPECT_EQ(spdlog::default_logger()->level(), spdlog::level::warn);
}

}  // namespace
}  // namespace kestro
