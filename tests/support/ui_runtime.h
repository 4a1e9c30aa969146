#pragma once

#include "core/threading/runtime.h"

namespace kestro::test {

// The widget tests' runtime, over the one QApplication's loop: made before
// the first test and ended after the last, after the threads they may have
// left.
Runtime& ui_runtime();

}  // namespace kestro::test
