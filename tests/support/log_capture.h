/*
 * Records what the default spdlog logger emits during a test, so that the test can search the
 * text. Each LogCapture attaches its own sink to the shared capture_hub() on construction and
 * detaches it on destruction, while the logger itself stays in place. Queries work on a copy of
 * the lines taken under the sink's lock.
 */
#pragma once

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kestro::test {

std::shared_ptr<spdlog::sinks::dist_sink_mt> capture_hub();
std::shared_ptr<spdlog::logger> make_test_logger();

// Collects "level message" lines of the default logger while it lives.
class LogCapture {
  public:
    LogCapture() : sink_(std::make_shared<Sink>()) {
        logger_ = spdlog::default_logger();
        const auto& sinks = logger_->sinks();
        if (std::find(sinks.begin(), sinks.end(), capture_hub()) == sinks.end()) {
            // A test replaced the logger: put the test logger back first.
            logger_ = make_test_logger();
            spdlog::set_default_logger(logger_);
        }
        // Read after any replacement above, so the saved level belongs to the logger the
        // destructor resets.
        previous_level_ = logger_->level();
        capture_hub()->add_sink(sink_);
        // Lets debug messages through to the sink; trace ones stay filtered out.
        logger_->set_level(spdlog::level::debug);
    }
    ~LogCapture() {
        capture_hub()->remove_sink(sink_);
        logger_->set_level(previous_level_);
    }

    std::vector<std::string> lines() const { return sink_->lines(); }
    bool contains(const std::string& line) const {
        const auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    bool any_contains(const std::string& fragment) const {
        for (const auto& line : lines()) {
            if (line.find(fragment) != std::string::npos)
                return true;
        }
        return false;
    }
    void clear() { sink_->clear(); }

  private:
    class Sink : public spdlog::sinks::base_sink<std::mutex> {
      public:
        std::vector<std::string> lines() {
            // base_sink holds this same mutex while it calls sink_it_, so reading waits for a
            // message being written by another thread.
            std::lock_guard lock(mutex_);
            return lines_;
        }
        void clear() {
            std::lock_guard lock(mutex_);
            lines_.clear();
        }

      protected:
        void sink_it_(const spdlog::details::log_msg& msg) override {
            const auto level = spdlog::level::to_string_view(msg.level);
            // The payload is a view that need not outlive the call, hence the copy; an info
            // message "ready" is kept as "info ready".
            lines_.push_back(std::string(level.data(), level.size()) + " " +
                             std::string(msg.payload.data(), msg.payload.size()));
        }
        void flush_() override {}

      private:
        std::vector<std::string> lines_;
    };

    std::shared_ptr<Sink> sink_;
    std::shared_ptr<spdlog::logger> logger_;
    spdlog::level::level_enum previous_level_;
};

}  // namespace kestro::test
