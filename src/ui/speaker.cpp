/*
 * Speaks short texts through one of two engines and counts those that were finished. say() sends
 * English to Qt's engine; another language goes there if a voice matches, else to espeak-ng, which
 * is opened on first need. Each engine has its own failure flag, so losing one leaves the other in
 * use. The counter and the flags are changed on this object's thread, to which espeak's results
 * are brought by queued calls.
 */
#include "ui/speaker.h"

#include <QTextToSpeech>

#include <spdlog/spdlog.h>

namespace kestro {

Speaker::Speaker(QObject* parent, EspeakVoice::Output other_languages)
    : QObject(parent), espeak_output_(other_languages) {
    const QStringList engines = QTextToSpeech::availableEngines();
    if (engines.isEmpty()) {
        give_up("no text-to-speech engine is installed");
        return;
    }
    speech_ = new QTextToSpeech(this);
    if (speech_->state() == QTextToSpeech::Error) {
        give_up(speech_->errorString());
        return;
    }
    // Taken before any setLocale(), so that say() can return to it after another language.
    english_locale_ = speech_->locale();
    connect(speech_, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
        if (state == QTextToSpeech::Error)
            give_up(speech_->errorString());
        if (state == QTextToSpeech::Speaking)
            speaking_ = true;
        // Ready counts as a finished text if Speaking came before it; a Ready reported while the
        // engine is idle is not counted.
        if (state == QTextToSpeech::Ready && speaking_) {
            speaking_ = false;
            ++finished_;
        }
    });
    spdlog::info("Spoken verdicts with the {} speech engine", speech_->engine().toStdString());
}

Speaker::~Speaker() = default;

void Speaker::give_up(const QString& why) {
    // The first reason is the one logged; later errors from the engine stay quiet.
    if (failed_)
        return;
    failed_ = true;
    spdlog::warn("Spoken verdicts off: {}",
                 why.isEmpty() ? "the speech engine failed" : why.toStdString());
}

bool Speaker::working() const {
    return speech_ != nullptr && !failed_;
}

// Not a mere query: on a match the engine is left switched to that locale, ready for say(). Only
// the language is compared, so "de" takes whichever German locale the engine lists first, whatever
// its country.
bool Speaker::qt_voice_for(const std::string& language) {
    if (!working())
        return false;
    const QLocale wanted(QString::fromStdString(language));
    for (const QLocale& locale : speech_->availableLocales()) {
        if (locale.language() == wanted.language()) {
            if (speech_->locale() != locale)
                speech_->setLocale(locale);
            return true;
        }
    }
    return false;
}

void Speaker::say(const std::string& text, const std::string& language) {
    if (text.empty())
        return;
    // An empty language counts as English. English has no fallback to espeak-ng: without a working
    // Qt engine the text is dropped.
    if (language == "en" || language.empty()) {
        if (!working())
            return;
        // Back to the engine's own voice after another language.
        if (speech_->locale() != english_locale_)
            speech_->setLocale(english_locale_);
        speech_->say(QString::fromStdString(text));  // queued by the engine
        return;
    }
    // Also false when Qt's engine has failed or was not found, so other languages can still be
    // spoken then.
    if (qt_voice_for(language)) {
        speech_->say(QString::fromStdString(text));
        return;
    }
    say_with_espeak(text, language);
}

void Speaker::say_with_espeak(const std::string& text, const std::string& language) {
    if (espeak_unavailable_ || silent_languages_.contains(language))
        return;
    if (!espeak_) {
        std::string why;
        // A failed open is remembered in the flag, so it is tried and logged once and not again
        // for each text.
        espeak_ = EspeakVoice::open(espeak_output_, why);
        if (!espeak_) {
            espeak_unavailable_ = true;
            spdlog::warn("Spoken verdicts in languages other than English off: {}", why);
            return;
        }
        spdlog::info("Spoken verdicts in languages other than English with espeak-ng");
    }
    // Runs on espeak's thread: the count is kept on this one.
    espeak_->say(text, language, [this, language](const EspeakVoice::Spoken& spoken) {
        // Language and result are captured by value, because the queued call runs after the
        // callback has returned.
        QMetaObject::invokeMethod(
            this,
            [this, language, spoken] {
                if (spoken.ok)
                    ++finished_;
                else
                    espeak_failed(language, spoken);
            },
            Qt::QueuedConnection);
    });
}

void Speaker::espeak_failed(const std::string& language, const EspeakVoice::Spoken& spoken) {
    if (spoken.no_voice) {
        // One warning per language; the others go on.
        if (silent_languages_.insert(language).second)
            spdlog::warn("Spoken verdicts in {} off: {}", language, spoken.error);
        return;
    }
    // The sound device or the library failed: no language will do better.
    if (!espeak_unavailable_)
        spdlog::warn("Spoken verdicts in languages other than English off: {}", spoken.error);
    espeak_unavailable_ = true;
}

}  // namespace kestro
