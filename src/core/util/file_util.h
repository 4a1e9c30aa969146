#pragma once

#include <filesystem>
#include <string_view>

namespace kestro {

// Writes `bytes` to `path` so that a crash or a full disk leaves either the
// old file or the new one: a temporary file beside it (`<name>.XXXXXX`, mode
// 0600), flushed to disk, then renamed over it. Returns 0 or the errno of the
// failed step.
int write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace kestro
