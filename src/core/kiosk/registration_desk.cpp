/*
 * Starts registration calls and server searches on the runtime and brings their results back to
 * the UI thread. Both are tied to one receiver, which closing disposes of. Results of an exchange
 * update the token back-off before the caller hears of them; the exchange does not check that wait
 * itself, so callers ask for it first.
 */
#include "core/kiosk/registration_desk.h"

#include <spdlog/spdlog.h>

#include <utility>

#include "core/threading/dispatcher.h"

namespace kestro {

RegistrationDesk::RegistrationDesk(Runtime& runtime, RegistrationDeskOptions options)
    : runtime_(runtime), options_(std::move(options)) {}

std::chrono::seconds RegistrationDesk::token_wait() const {
    KESTRO_UI_THREAD_ONLY();
    return token_backoff_.wait(options_.clocks.steady());
}

void RegistrationDesk::exchange(const std::string& url, const std::string& token,
                                std::function<void(const RegistrationResult&)> done) {
    KESTRO_UI_THREAD_ONLY();
    // The work captures copies and not `this`: it runs off the UI thread, after the caller's
    // strings may be gone.
    runtime_.run_then_on_ui(
        "register", receiver_.token(),
        [url, token, options = options_.exchange] {
            return register_device_exchange(url, token, options);
        },
        [this, done = std::move(done)](const RegistrationResult& result) {
            if (const auto* error = std::get_if<RegistrationError>(&result)) {
                // Other errors leave the back-off as it was, neither lengthening nor resetting it.
                if (*error == RegistrationError::invalid_token) {
                    token_backoff_.failed(options_.clocks.steady());
                    spdlog::warn("Wrong registration token: the next try waits {} s",
                                 token_backoff_.wait(options_.clocks.steady()).count());
                }
            } else {
                token_backoff_.succeeded();
            }
            if (done)
                done(result);
        });
}

void RegistrationDesk::search(std::function<void(const std::optional<std::string>&)> done) {
    KESTRO_UI_THREAD_ONLY();
    runtime_.run_then_on_ui(
        "search", receiver_.token(),
        [options = options_.discovery] { return find_server(options); },
        [done = std::move(done)](const std::optional<std::string>& found) {
            if (done)
                done(found);
        });
}

void RegistrationDesk::close() {
    KESTRO_UI_THREAD_ONLY();
    receiver_.dispose();
}

}  // namespace kestro
