// The widget tests' one QApplication and runtime, made before the first
// test and torn down after the last, after the threads they may have left.
#include <gtest/gtest.h>
#include <QApplication>

#include <chrono>
#include <memory>

#include "core/camera/camera_device.h"
#include "core/threading/runtime.h"
#include "ui/accessibility.h"
#include "ui/qt_dispatcher.h"
#include "ui_runtime.h"

namespace kestro::test {
namespace {

std::unique_ptr<Runtime> runtime;

class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "ui_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        install_accessibility_roles();
        dispatcher_ = std::make_shared<QtDispatcher>();
        runtime = std::make_unique<Runtime>(dispatcher_);
    }
    void TearDown() override {
        dispatcher_->shutdown();
        runtime->join_exit_threads(std::chrono::seconds(60));
        runtime->wait_for_detached_threads(std::chrono::seconds(3));
        runtime.reset();
        app_.reset();
    }

  private:
    std::unique_ptr<QApplication> app_;
    std::shared_ptr<QtDispatcher> dispatcher_;
};

const auto* const QT_ENVIRONMENT = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

Runtime& ui_runtime() {
    return *runtime;
}
}  // namespace kestro::test
