// Test programs log to standard error, like the kiosk, so that what a test
// reads on standard output is only what the code under test printed there.
#include <gtest/gtest.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

namespace {

class StderrLogging : public ::testing::Environment {
public:
    void SetUp() override {
        auto logger = std::make_shared<spdlog::logger>(
            "test", std::make_shared<spdlog::sinks::stderr_sink_mt>());
        logger->set_level(spdlog::level::info);
        spdlog::set_default_logger(logger);
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new StderrLogging);

}  // namespace
