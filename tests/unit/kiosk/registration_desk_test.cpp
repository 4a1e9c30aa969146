/*
 * Drives a registration desk against a scripted loopback server, with manual clocks for the wait
 * between tries. The desk is created, called and destroyed on the UI dispatcher's thread, while
 * the test thread blocks or polls for results. One test follows the desk from a refused token
 * through a successful registration to a closed desk, then puts a new desk in its place to try the
 * server search.
 */
#include "core/kiosk/registration_desk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "core/threading/dispatcher.h"
#include "eventually.h"
#include "manual_clocks.h"
#include "server_fixture.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::Reply;

constexpr const char* DEVICE_REPLY =
    R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": )"
    R"({"device": {"deviceCode": "X", "peripherals": []}, "deviceSettings": []}})";

class RegistrationDeskTest : public ::testing::Test, protected test::ServerFixture {
  protected:
    RegistrationDeskTest() : ServerFixture(2s, 2s) {
        ui = std::make_shared<ThreadDispatcher>();
        runtime = std::make_unique<Runtime>(ui);
        RegistrationDeskOptions o;
        o.exchange = options;
        o.clocks = clocks.clocks();
        // A search that asks a port nobody answers on.
        o.discovery.address = "127.0.0.1";
        o.discovery.port = 9;
        o.discovery.receive_timeout = 200ms;
        ui->invoke_and_wait([&] { desk = std::make_unique<RegistrationDesk>(*runtime, o); });
    }
    ~RegistrationDeskTest() override {
        // The desk must go first, on its own UI thread, while the dispatcher still runs and the
        // runtime it refers to still exists.
        ui->invoke_and_wait([&] { desk.reset(); });
        ui->stop();
        runtime.reset();
    }
    // One exchange; its result, taken on the UI thread, or none within `wait`.
    std::optional<RegistrationResult> exchange(std::chrono::milliseconds wait = 5s) {
        struct Taken {
            std::mutex mutex;
            std::optional<RegistrationResult> result;
            bool on_ui = false;
        };
        // Shared with the callback, because a result may come after the wait has run out and this
        // function has returned.
        auto taken = std::make_shared<Taken>();
        ui->invoke_and_wait([&] {
            desk->exchange(server.url(), "12345678", [this, taken](const auto& r) {
                std::lock_guard lock(taken->mutex);
                taken->on_ui = ui->on_ui_thread();
                taken->result = r;
            });
        });
        // The outcome of the poll is not checked here: a time-out simply leaves the result empty,
        // which the closed-desk check relies on. The lock is taken anew for each look, so the
        // callback can get in between.
        eventually(
            [&] {
                std::lock_guard lock(taken->mutex);
                return taken->result.has_value();
            },
            wait);
        std::lock_guard lock(taken->mutex);
        // Having no result passes; a result that arrived off the UI thread fails.
        EXPECT_TRUE(!taken->result || taken->on_ui);
        return taken->result;
    }
    std::chrono::seconds token_wait() {
        std::chrono::seconds wait{};
        ui->invoke_and_wait([&] { wait = desk->token_wait(); });
        return wait;
    }

    test::ManualClocks clocks;
    std::shared_ptr<ThreadDispatcher> ui;
    std::unique_ptr<Runtime> runtime;
    std::unique_ptr<RegistrationDesk> desk;
};

// A wrong token makes the next try wait; a registration starts the count
// again; after close() no result comes. (The doubling of the wait is the
// registration screen's test.)
TEST_F(RegistrationDeskTest, WrongTokensSlowTheNextTryUntilOneRegisters) {
    server.clear_script();
    server.script("POST", "/oauth/token", Reply::json(401, R"({"error": "invalid_grant"})"));
    EXPECT_EQ(token_wait(), 0s);
    auto result = exchange();
    ASSERT_TRUE(result);
    // If the exchange had registered after all, std::get would throw and fail the test.
    EXPECT_EQ(std::get<RegistrationError>(*result), RegistrationError::invalid_token);
    EXPECT_EQ(token_wait(), 1s);

    server.clear_script();
    server.script("POST", "/oauth/token", Reply::json(200, test::TOKEN_REPLY));
    server.script("POST", "/api/device/v5", Reply::json(200, DEVICE_REPLY));
    // Moves the manual clock past the whole 1 s penalty, so the second try is due without a real
    // sleep.
    clocks.advance(1s);
    result = exchange();
    ASSERT_TRUE(result);
    EXPECT_TRUE(std::holds_alternative<DeviceView>(*result));
    EXPECT_EQ(token_wait(), 0s);

    ui->invoke_and_wait([&] { desk->close(); });
    // This waits out the full second, since only silence shows that the closed desk delivers
    // nothing.
    EXPECT_FALSE(exchange(1s)) << "a result reached a closed desk";

    // A search says "nothing found" when no server answers.
    std::atomic<int> searches{0};
    ui->invoke_and_wait([&] {
        RegistrationDeskOptions o;
        o.discovery.address = "127.0.0.1";
        o.discovery.port = 9;
        o.discovery.receive_timeout = 200ms;
        // The new desk is built before the closed one is destroyed, both on the UI thread.
        desk = std::make_unique<RegistrationDesk>(*runtime, o);
        desk->search([&](const std::optional<std::string>& found) {
            EXPECT_FALSE(found);
            ++searches;
        });
    });
    // The 5 s limit leaves ample room for the 200 ms receive time-out. The callback holds a
    // reference to the local counter, so the test has to wait for it here.
    EXPECT_TRUE(eventually([&] { return searches.load() == 1; }, 5s));
}

}  // namespace
}  // namespace kestro
