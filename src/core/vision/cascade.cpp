#include "core/vision/cascade.h"

#include "core/config/app_paths.h"

namespace kestro {

namespace {

using LoadCascade = Cascade* (*)(const char* path);

// Loaded once and kept; null after a failure, said once.
LoadCascade cascade_loader() {
    static const auto loader = reinterpret_cast<LoadCascade>(
        module_function(KESTRO_FACE_MODULE, "kestro_load_cascade", "the face module"));
    return loader;
}

}  // namespace

std::unique_ptr<Cascade> load_cascade(const std::string& path) {
    const LoadCascade load = cascade_loader();
    return std::unique_ptr<Cascade>(load != nullptr ? load(path.c_str()) : nullptr);
}

}  // namespace kestro
