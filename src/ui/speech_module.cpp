// The speech module: the Speaker behind the Voice interface, loaded by
// load_voice() only in a kiosk that speaks.
#include "ui/speaker.h"
#include "ui/voice.h"

namespace {

class SpeakerVoice : public kestro::Voice {
  public:
    void say(const std::string& text, const std::string& language) override {
        speaker_.say(text, language);
    }

  private:
    kestro::Speaker speaker_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) kestro::Voice* kestro_make_voice() {
    try {
        return new SpeakerVoice();
    } catch (...) {
        return nullptr;
    }
}
