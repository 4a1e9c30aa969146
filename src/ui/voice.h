#pragma once

#include <memory>
#include <string>

namespace kestro {

// Says short texts aloud without waiting for the speech.
class Voice {
  public:
    Voice() = default;
    virtual ~Voice() = default;
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // `language`: ISO 639-1, as the screens' language.
    virtual void say(const std::string& text, const std::string& language) = 0;
};

// A voice from the speech module (libkestro-speech.so beside the camera
// modules): Qt's text-to-speech, and espeak-ng for the languages it has no
// voice for. The module is loaded when a kiosk that speaks first asks for a
// voice, so that its engines and sound libraries stay out of every other
// kiosk. On the UI thread. Null, with one error line, when it cannot be
// loaded.
std::unique_ptr<Voice> load_voice();

}  // namespace kestro
