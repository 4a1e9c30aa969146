#pragma once

#include <string>

#include "core/model/model.h"

namespace kestro {

// A new random UUID (version 4), lower case, 36 characters.
std::string new_uuid4();

// The description of this computer for a registration attempt.
Device get_new_device();

}  // namespace kestro
