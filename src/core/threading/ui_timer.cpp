/*
 * Keeps at most one call pending on the dispatcher, its id in pending_, where 0 means none.
 * Starting again cancels the old call before posting a new one.
 */
#include "core/threading/ui_timer.h"

#include <stdexcept>
#include <utility>

namespace kestro {

UiTimer::UiTimer(std::shared_ptr<UiDispatcher> ui, std::chrono::milliseconds interval,
                 std::function<void()> fire)
    : ui_(std::move(ui)), interval_(interval), fire_(std::move(fire)) {
    if (!ui_)
        throw std::invalid_argument("a UiTimer needs the UI dispatcher, and there is none yet");
}

UiTimer::~UiTimer() {
    stop();
}

void UiTimer::start() {
    start(interval_);
}

void UiTimer::start(std::chrono::milliseconds delay) {
    KESTRO_UI_THREAD_ONLY();
    stop();
    pending_ = ui_->post(
        [this] {
            // Cancelled on stop and destruction, so `this` is still here.
            pending_ = 0;
            // Runs after the id is cleared, so fire_ may start() again without its new id being
            // lost.
            fire_();
        },
        delay);
}

void UiTimer::stop() {
    if (pending_ != 0) {
        ui_->cancel(pending_);
        pending_ = 0;
    }
}

}  // namespace kestro
