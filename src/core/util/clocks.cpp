/*
 * Joins the two parts of a clock reading into milliseconds: 5 s and 1,999,999 ns give 5001.
 */
#include "core/util/clocks.h"

#include <ctime>

namespace kestro {

std::chrono::milliseconds boot_clock_now() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

}  // namespace kestro
