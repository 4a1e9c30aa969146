#pragma once

#include <QObject>

#include <memory>
#include <string>

class QTextToSpeech;

namespace kestro {

// Says short texts aloud with Qt's text-to-speech, without waiting for the
// speech. Without a working engine: one warning in the log, then silence.
class Speaker : public QObject {
    Q_OBJECT
  public:
    explicit Speaker(QObject* parent = nullptr);
    ~Speaker() override;

    void say(const std::string& text);
    // Whether an engine was found and has not failed.
    bool working() const;
    // Texts spoken to their end so far.
    int finished() const { return finished_; }

  private:
    void give_up(const QString& why);

    QTextToSpeech* speech_ = nullptr;
    bool failed_ = false;
    bool speaking_ = false;
    int finished_ = 0;
};

}  // namespace kestro
