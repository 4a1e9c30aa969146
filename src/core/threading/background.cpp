/*
 * Passes a call to the UI dispatcher, or runs it in place without one, testing the receiver's flag
 * just before the call.
 */
#include "core/threading/background.h"

#include "core/threading/dispatcher.h"

namespace kestro {

void post_unless_disposed(Receiver::Token alive, std::function<void()> call) {
    auto guarded = [alive = std::move(alive), call = std::move(call)] {
        if (alive->load())
            call();
    };
    if (const auto dispatcher = ui_dispatcher()) {
        dispatcher->post(std::move(guarded));
    } else {
        guarded();
    }
}

}  // namespace kestro
