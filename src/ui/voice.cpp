#include "ui/voice.h"

#include "core/config/app_paths.h"

namespace kestro {

namespace {

using MakeVoice = Voice* (*)();

// Loaded once and kept; null after a failure, said once.
MakeVoice voice_maker() {
    static const auto maker = reinterpret_cast<MakeVoice>(
        module_function(KESTRO_SPEECH_MODULE, "kestro_make_voice", "the speech module"));
    return maker;
}

}  // namespace

std::unique_ptr<Voice> load_voice() {
    const MakeVoice make = voice_maker();
    return std::unique_ptr<Voice>(make != nullptr ? make() : nullptr);
}

}  // namespace kestro
