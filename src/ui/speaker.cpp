#include "ui/speaker.h"

#include <QTextToSpeech>

#include <spdlog/spdlog.h>

namespace kestro {

Speaker::Speaker(QObject* parent) : QObject(parent) {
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
    connect(speech_, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
        if (state == QTextToSpeech::Error)
            give_up(speech_->errorString());
        if (state == QTextToSpeech::Speaking)
            speaking_ = true;
        if (state == QTextToSpeech::Ready && speaking_) {
            speaking_ = false;
            ++finished_;
        }
    });
    spdlog::info("Spoken verdicts with the {} speech engine", speech_->engine().toStdString());
}

Speaker::~Speaker() = default;

void Speaker::give_up(const QString& why) {
    if (failed_)
        return;
    failed_ = true;
    spdlog::warn("Spoken verdicts off: {}",
                 why.isEmpty() ? "the speech engine failed" : why.toStdString());
}

bool Speaker::working() const {
    return speech_ != nullptr && !failed_;
}

void Speaker::say(const std::string& text) {
    if (!working() || text.empty())
        return;
    // Queued by the engine: returns at once.
    speech_->say(QString::fromStdString(text));
}

}  // namespace kestro
