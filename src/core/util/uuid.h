#pragma once

#include <string>

namespace kestro {

// A new random UUID (version 4), lower case, 36 characters.
std::string new_uuid4();

}  // namespace kestro
