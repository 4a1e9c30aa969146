#include "ui/espeak_voice.h"

#include <espeak-ng/espeak_ng.h>

#include <atomic>

namespace kestro {
namespace {

// espeak-ng keeps its state in globals: one voice at a time per process.
std::atomic<bool> in_use{false};
// The synthesis callback has no user data of its own: the open voice.
std::atomic<std::size_t*> sample_counter{nullptr};

std::string status_text(espeak_ng_STATUS status) {
    char buffer[512] = {};
    espeak_ng_GetStatusCodeMessage(status, buffer, sizeof buffer);
    return buffer[0] != '\0' ? std::string(buffer) : "espeak-ng error " + std::to_string(status);
}

int count_samples(short* /*wav*/, int count, espeak_EVENT* /*events*/) {
    if (std::size_t* counter = sample_counter.load(); counter != nullptr && count > 0)
        *counter += static_cast<std::size_t>(count);
    return 0;  // go on
}

}  // namespace

std::unique_ptr<EspeakVoice> EspeakVoice::open(Output output, std::string& why) {
    if (in_use.exchange(true)) {
        why = "another espeak-ng voice is open in this process";
        return nullptr;
    }
    // Set up once and kept to the process's end: espeak-ng 1.51's
    // espeak_ng_Terminate can hang on its own queue thread when that thread
    // has only just started.
    static const espeak_ng_STATUS initialised = [] {
        espeak_ng_InitializePath(nullptr);
        espeak_ng_ERROR_CONTEXT context = nullptr;
        const espeak_ng_STATUS status = espeak_ng_Initialize(&context);
        espeak_ng_ClearErrorContext(&context);
        return status;
    }();
    if (initialised != ENS_OK) {
        in_use = false;
        why = status_text(initialised);
        return nullptr;
    }
    // Synchronous: the worker waits for each text, so they never overlap.
    const auto mode = output == Output::sound_card
                          ? static_cast<espeak_ng_OUTPUT_MODE>(ENOUTPUT_MODE_SYNCHRONOUS |
                                                               ENOUTPUT_MODE_SPEAK_AUDIO)
                          : ENOUTPUT_MODE_SYNCHRONOUS;
    if (const espeak_ng_STATUS status = espeak_ng_InitializeOutput(mode, 0, nullptr);
        status != ENS_OK) {
        in_use = false;
        why = status_text(status);
        return nullptr;
    }
    espeak_SetSynthCallback(count_samples);
    return std::unique_ptr<EspeakVoice>(new EspeakVoice());
}

EspeakVoice::EspeakVoice() {
    sample_counter = &samples_;
    worker_ = std::thread([this] { run(); });
}

EspeakVoice::~EspeakVoice() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    worker_.join();
    sample_counter = nullptr;
    in_use = false;
}

void EspeakVoice::say(std::string text, std::string language, Done done) {
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back({std::move(text), std::move(language), std::move(done)});
    }
    wake_.notify_one();
}

void EspeakVoice::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_)
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        const Spoken spoken = speak(job);
        if (job.done)
            job.done(spoken);
    }
}

EspeakVoice::Spoken EspeakVoice::speak(const Job& job) {
    Spoken spoken;
    // The voices are named by their language: "es", "de", "pl"...
    if (const espeak_ng_STATUS status = espeak_ng_SetVoiceByName(job.language.c_str());
        status != ENS_OK) {
        spoken.error = "no espeak-ng voice for '" + job.language + "': " + status_text(status);
        spoken.no_voice = true;
        return spoken;
    }
    samples_ = 0;
    const espeak_ng_STATUS status =
        espeak_ng_Synthesize(job.text.c_str(), job.text.size() + 1, 0, POS_CHARACTER, 0,
                             espeakCHARS_UTF8, nullptr, nullptr);
    if (status != ENS_OK) {
        spoken.error = status_text(status);
        return spoken;
    }
    spoken.ok = true;
    spoken.samples = samples_;
    spoken.sample_rate = espeak_ng_GetSampleRate();
    return spoken;
}

}  // namespace kestro
