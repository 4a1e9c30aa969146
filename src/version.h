/*
 * Gives the program its version text as a compile-time constant.
 */
#pragma once

namespace kestro {

inline constexpr const char* app_version = "6.3.0.710";

}  // namespace kestro
