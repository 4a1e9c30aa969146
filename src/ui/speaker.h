#pragma once

#include <QLocale>
#include <QObject>

#include <memory>
#include <set>
#include <string>

#include "ui/espeak_voice.h"

class QTextToSpeech;

namespace kestro {

// Says short texts aloud without waiting for the speech: English with Qt's
// text-to-speech, another language with Qt's engine when it has a voice for
// it, else with espeak-ng. Without a working engine: one warning in the log,
// then silence.
class Speaker : public QObject {
    Q_OBJECT
  public:
    explicit Speaker(QObject* parent = nullptr,
                     EspeakVoice::Output other_languages = EspeakVoice::Output::sound_card);
    ~Speaker() override;

    // `language`: ISO 639-1, as the screens' language.
    void say(const std::string& text, const std::string& language = "en");
    // Whether Qt's engine was found and has not failed.
    bool working() const;
    // Texts spoken to their end so far, in any language.
    int finished() const { return finished_; }

  private:
    void give_up(const QString& why);
    bool qt_voice_for(const std::string& language);
    void say_with_espeak(const std::string& text, const std::string& language);
    void espeak_failed(const std::string& language, const EspeakVoice::Spoken& spoken);

    QTextToSpeech* speech_ = nullptr;
    QLocale english_locale_;  // the engine's own choice, as it was at the start
    bool failed_ = false;
    bool speaking_ = false;
    int finished_ = 0;

    const EspeakVoice::Output espeak_output_;
    std::unique_ptr<EspeakVoice> espeak_;
    bool espeak_unavailable_ = false;         // the library did not open
    std::set<std::string> silent_languages_;  // their voice failed once
};

}  // namespace kestro
