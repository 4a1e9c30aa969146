#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kestro {

// Speaks the languages the English engine has no voice for, with espeak-ng.
// The library is one per process and not thread-safe: one worker thread owns
// it, and texts are spoken in the order they were given, one at a time.
class EspeakVoice {
  public:
    enum class Output {
        sound_card,  // played on the default sound device
        samples,     // synthesised only, the samples counted (no device needed)
    };
    struct Spoken {
        bool ok = false;
        std::string error;      // why not, when !ok
        bool no_voice = false;  // the language has none; others may speak
        std::size_t samples = 0;
        int sample_rate = 0;
    };
    using Done = std::function<void(const Spoken&)>;

    // Opens the library. Null, with `why`, when its data is missing or another
    // voice is open in this process.
    static std::unique_ptr<EspeakVoice> open(Output output, std::string& why);
    // Drops what is still queued, waits for the text being spoken. The
    // library stays loaded for the next voice.
    ~EspeakVoice();
    EspeakVoice(const EspeakVoice&) = delete;
    EspeakVoice& operator=(const EspeakVoice&) = delete;

    // Queues `text` in `language` (ISO 639-1); `done` runs on the worker
    // thread once it was spoken, or was not.
    void say(std::string text, std::string language, Done done);

  private:
    struct Job {
        std::string text;
        std::string language;
        Done done;
    };
    EspeakVoice();
    void run();
    Spoken speak(const Job& job);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::size_t samples_ = 0;  // of the text being spoken; worker only
    std::thread worker_;
};

}  // namespace kestro
