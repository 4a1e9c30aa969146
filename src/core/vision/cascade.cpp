#include "core/vision/cascade.h"

#include <dlfcn.h>

#include <spdlog/spdlog.h>

#include "core/config/app_paths.h"

namespace kestro {

namespace {

using LoadCascade = Cascade* (*)(const char* path);

// Loaded once and kept; null after a failure, said once.
LoadCascade cascade_loader() {
    static const LoadCascade loader = []() -> LoadCascade {
        const std::string path = module_path(KESTRO_FACE_MODULE);
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* error = dlerror();
            spdlog::error("Cannot load the face module {}: {}", path,
                          error != nullptr ? error : "unknown error");
            return nullptr;
        }
        auto* found = reinterpret_cast<LoadCascade>(dlsym(module, "kestro_load_cascade"));
        if (found == nullptr)
            spdlog::error("The face module {} has no kestro_load_cascade", path);
        return found;
    }();
    return loader;
}

}  // namespace

std::unique_ptr<Cascade> load_cascade(const std::string& path) {
    const LoadCascade load = cascade_loader();
    return std::unique_ptr<Cascade>(load != nullptr ? load(path.c_str()) : nullptr);
}

}  // namespace kestro
