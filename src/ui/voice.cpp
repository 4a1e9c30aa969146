#include "ui/voice.h"

#include <dlfcn.h>

#include <spdlog/spdlog.h>

#include "core/config/app_paths.h"

namespace kestro {

namespace {

using MakeVoice = Voice* (*)();

// Loaded once and kept; null after a failure, said once.
MakeVoice voice_maker() {
    static const MakeVoice maker = []() -> MakeVoice {
        const std::string path = module_path(KESTRO_SPEECH_MODULE);
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* error = dlerror();
            spdlog::error("Cannot load the speech module {}: {}", path,
                          error != nullptr ? error : "unknown error");
            return nullptr;
        }
        auto* made = reinterpret_cast<MakeVoice>(dlsym(module, "kestro_make_voice"));
        if (made == nullptr)
            spdlog::error("The speech module {} has no kestro_make_voice", path);
        return made;
    }();
    return maker;
}

}  // namespace

std::unique_ptr<Voice> load_voice() {
    const MakeVoice make = voice_maker();
    return std::unique_ptr<Voice>(make != nullptr ? make() : nullptr);
}

}  // namespace kestro
