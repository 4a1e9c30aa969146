#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

#include <map>
#include <optional>
#include <string>

namespace kestro {

// The privacy notice of an installation: one text per language (English
// under "en" at least, or any one), and where to read more.
struct PrivacyNotice {
    std::map<std::string, std::string> texts;  // language code → text
    std::string url;

    // The text in `language`, else English, else any.
    std::string text_in(const std::string& language) const;
};

// KESTRO_NOTICE_TEXT (one text), or KESTRO_NOTICE_FILE (lines "es: texto",
// "en: text"; "#" starts a comment), and KESTRO_NOTICE_URL; none when neither
// a text nor a URL is set. A file that cannot be read is said once in the log.
std::optional<PrivacyNotice> privacy_notice_from_environment();
// The lines of a notice file.
std::map<std::string, std::string> notice_texts(const std::string& file_text);

// The strip above the footer that tells people at the camera who processes
// their face, why, for how long and where to read more: the text in the
// language in use and a QR code of the URL. Never over the camera picture.
class NoticeStrip : public QWidget {
    Q_OBJECT
  public:
    NoticeStrip(QWidget* parent, PrivacyNotice notice);

    QLabel* text_label() const { return text_; }
    QLabel* code_label() const { return code_; }

  private:
    void show_language();

    PrivacyNotice notice_;
    QLabel* text_ = nullptr;
    QLabel* code_ = nullptr;
};

}  // namespace kestro
