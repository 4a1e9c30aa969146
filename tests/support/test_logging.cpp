// Test programs run OpenCV single-threaded and log to standard error, like
// the kiosk, so that what a test reads on standard output is only what the
// code under test printed there.
// Log captures attach to a distributing sink that takes sinks in and out
// safely while other threads log.
#include "log_capture.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <opencv2/core.hpp>

namespace kestro::test {

std::shared_ptr<spdlog::sinks::dist_sink_mt> capture_hub() {
    static const auto hub = std::make_shared<spdlog::sinks::dist_sink_mt>();
    return hub;
}

std::shared_ptr<spdlog::logger> make_test_logger() {
    auto logger = std::make_shared<spdlog::logger>(
        "test",
        spdlog::sinks_init_list{std::make_shared<spdlog::sinks::stderr_sink_mt>(), capture_hub()});
    logger->set_level(spdlog::level::info);
    return logger;
}

}  // namespace kestro::test

namespace {

class StderrLogging : public ::testing::Environment {
  public:
    void SetUp() override {
        spdlog::set_default_logger(kestro::test::make_test_logger());
        // As in the kiosk: image work runs on the threads that ask for it,
        // without OpenCV's worker pool.
        cv::setNumThreads(1);
    }
};

const auto* const LOGGING_ENVIRONMENT = ::testing::AddGlobalTestEnvironment(new StderrLogging);

}  // namespace
