#pragma once

#include <string>

#include "core/model/model.h"

namespace kestro {

// The description of this computer for a registration attempt.
Device get_new_device();

}  // namespace kestro
