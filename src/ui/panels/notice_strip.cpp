/*
 * Collects the privacy notice from the environment and shows it as wrapped text beside a QR code
 * of its URL. The notice file's texts come first, and the single text counts only when the file
 * gave none. The strip owns the finished notice for its lifetime. The QR code is drawn once in the
 * constructor, since the URL is the same in each language, while show_language sets the text and
 * the accessible names and is handed to keep_translated.
 */
#include "ui/panels/notice_strip.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPixmap>

#include <qrencode.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <memory>
#include <sstream>

#include "core/util/file_util.h"
#include "ui/i18n/languages.h"
#include "ui/style/palette.h"
#include "ui/style/style.h"
#include "ui/widgets/plain_label.h"

namespace kestro {

namespace {

constexpr int CODE_SIZE = 64;  // design pixels, the QR code's side
constexpr std::size_t MAX_NOTICE_FILE_BYTES = std::size_t{64} * 1024;

// An unset variable and an empty one both give the empty string, so callers test only for that. A
// std::string must not be built from a null pointer.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The carriage return is in the set so that a file with Windows line ends leaves none at the end
// of a text.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    // Text of nothing but blanks must leave here: substr with npos as its start would throw.
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The URL as a QR code about `side` pixels wide (at least two pixels a
// module, so a phone reads it off the screen), with the
// quiet zone readers need.
QPixmap qr_code(const std::string& url, int side) {
    // Version 0 takes the smallest symbol that holds the URL, and the last argument keeps upper
    // and lower case apart, which a URL's path needs.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(url.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    // Encoding fails for a URL too long for a symbol, for instance; the caller then gets a null
    // pixmap of size 0 x 0.
    if (!code)
        return {};
    const int quiet = 2;
    // A code 25 modules wide makes 29 here; with a side of 64 that is 64 / 29 = 2 pixels a module,
    // so 58 pixels in all.
    const int modules = code->width + 2 * quiet;
    QImage image(modules, modules, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Only the lowest bit of a module's byte says whether it is dark; the other bits
            // describe its role in the symbol.
            if ((code->data[y * code->width + x] & 1) != 0)
                image.setPixel(x + quiet, y + quiet, qRgb(0, 0, 0));
        }
    }
    // Whole pixels per module: a reader needs sharp edges.
    const int scale = std::max(2, side / modules);
    return QPixmap::fromImage(image.scaled(modules * scale, modules * scale, Qt::KeepAspectRatio,
                                           Qt::FastTransformation));
}

}  // namespace

std::string PrivacyNotice::text_in(const std::string& language) const {
    for (const std::string& code : {language, std::string("en")}) {
        if (const auto found = texts.find(code); found != texts.end())
            return found->second;
    }
    // The map is sorted by code, so "any" is the first code: with texts for es and fr, a screen in
    // de shows es.
    return texts.empty() ? std::string() : texts.begin()->second;
}

std::map<std::string, std::string> notice_texts(const std::string& file_text) {
    std::map<std::string, std::string> texts;
    std::istringstream lines(file_text);
    std::string line;
    while (std::getline(lines, line)) {
        line = trimmed(line);
        // Only the first colon separates, so "en: Open: 9:00" keeps "Open: 9:00" as its text.
        const auto colon = line.find(':');
        if (line.empty() || line.front() == '#' || colon == std::string::npos)
            continue;
        const std::string code = catalogued_language(trimmed(line.substr(0, colon)));
        const std::string text = trimmed(line.substr(colon + 1));
        // Lines whose code comes back empty from catalogued_language are skipped. Of two lines
        // with the same code, the later one wins.
        if (!code.empty() && !text.empty())
            texts[code] = text;
    }
    return texts;
}

std::optional<PrivacyNotice> privacy_notice_from_environment() {
    PrivacyNotice notice;
    notice.url = trimmed(env("KESTRO_NOTICE_URL"));
    if (const std::string file = env("KESTRO_NOTICE_FILE"); !file.empty()) {
        auto read = read_regular_file(file, {.max_bytes = MAX_NOTICE_FILE_BYTES});
        if (read.status == FileContents::Status::read) {
            notice.texts = notice_texts(read.text);
        } else {
            spdlog::warn("Cannot read the privacy notice file {} (KESTRO_NOTICE_FILE)", file);
        }
    }
    // Also true after a file that could not be read or had no usable line, so the single text
    // stands in for it. It goes under "en", where text_in looks second.
    if (notice.texts.empty()) {
        if (const std::string text = trimmed(env("KESTRO_NOTICE_TEXT")); !text.empty())
            notice.texts["en"] = text;
    }
    if (notice.texts.empty() && notice.url.empty())
        return std::nullopt;
    return notice;
}

NoticeStrip::NoticeStrip(QWidget* parent, PrivacyNotice notice)
    : QWidget(parent), notice_(std::move(notice)) {
    setObjectName("NoticeStrip");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(style::background("NoticeStrip", palette::BLACK_05));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(style::px(12), style::px(4), style::px(12), style::px(4));
    row->setSpacing(style::px(12));
    text_ = new PlainLabel(this);
    text_->setWordWrap(true);
    text_->setFont(style::font(12));
    text_->setStyleSheet(style::caption(palette::BLACK_90));
    text_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    text_->setTextFormat(Qt::PlainText);
    row->addWidget(text_, 1);
    code_ = new PlainLabel(this);
    if (!notice_.url.empty()) {
        const QPixmap code = qr_code(notice_.url, style::px(CODE_SIZE));
        code_->setPixmap(code);
        // The real size, not CODE_SIZE, because whole pixels per module seldom add up to exactly
        // that side.
        code_->setFixedSize(code.size());
    }
    code_->setVisible(!notice_.url.empty());
    row->addWidget(code_, 0, Qt::AlignVCenter);
    // Comes after both labels are made, because show_language writes to both.
    keep_translated(this, [this] { show_language(); });
}

void NoticeStrip::show_language() {
    const QString text = QString::fromStdString(notice_.text_in(current_language()));
    const QString url = QString::fromStdString(notice_.url);
    // The address written out too: not everyone carries a QR reader. It
    // wraps as one word: a word joiner (U+2060, not drawn) after each '/' and
    // '-', where a line would otherwise break inside it.
    QString shown_url = url;
    shown_url.replace('/', QStringLiteral("/\u2060")).replace('-', QStringLiteral("-\u2060"));
    text_->setText(url.isEmpty() ? text : text.isEmpty() ? shown_url : text + "  " + shown_url);
    // Said once, by the text itself: the strip around it has no name of its own.
    const QString name = text.isEmpty() ? url : url.isEmpty() ? text : text + " " + url;
    // Built from the plain URL, so the word joiners of the shown one do not reach a screen reader.
    text_->setAccessibleName(name);
    code_->setAccessibleName(tr("QR code of %1").arg(url));
}

}  // namespace kestro
