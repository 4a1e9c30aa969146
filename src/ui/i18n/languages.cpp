/*
 * Holds the process's language code and the one translator installed for it, and changes both in
 * use_language. Qt answers a change of translator with LanguageChange events, on which each
 * LanguageWatch runs its widget's callback again. Values from the environment pass through
 * catalogued_language first, so only bare codes such as "es" come out of them. translation_in
 * works beside this with its own cache of catalogues and never touches the installed one.
 */
#include "ui/i18n/languages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTranslator>
#include <QWidget>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

namespace kestro {

namespace {

// Starts as "en" because with no translator installed the texts show in their English source form.
std::string& language_in_use() {
    static std::string code = "en";
    return code;
}

std::unique_ptr<QTranslator>& installed() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

// The catalogue of a catalogued language other than English; null when
// there is none.
std::unique_ptr<QTranslator> load_catalogue(const std::string& code) {
    // The second test also turns down a full locale name: "es_ES" yields "es", which differs, so
    // no resource is looked for under it.
    if (code == "en" || catalogued_language(code) != code)
        return nullptr;
    auto catalogue = std::make_unique<QTranslator>();
    if (!catalogue->load(QString(":/i18n/kestro_%1.qm").arg(QString::fromStdString(code))))
        return nullptr;
    return catalogue;
}

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Watches one widget for QEvent::LanguageChange, which Qt sends every widget
// when a catalogue is installed or removed.
class LanguageWatch : public QObject {
  public:
    // The widget is the watch's parent and so deletes it, which ends the callbacks with the
    // widget's life.
    LanguageWatch(QWidget* widget, std::function<void()> apply)
        : QObject(widget), apply_(std::move(apply)) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LanguageChange && watched == parent())
            apply_();
        // False lets the event go on to the widget's own handling.
        return false;
    }

  private:
    std::function<void()> apply_;
};

}  // namespace

QString translation_in(const std::string& code, const char* context, const char* text) {
    // Loaded once each, on the UI thread that lays the screens out.
    static std::map<std::string, std::unique_ptr<QTranslator>> catalogues;
    auto& catalogue = catalogues[code];
    if (!catalogue)
        catalogue = load_catalogue(code);
    const QString found = catalogue ? catalogue->translate(context, text) : QString();
    // Empty means either no catalogue or no entry for this text; both fall back on the source
    // text.
    return found.isEmpty() ? QString::fromUtf8(text) : found;
}

void keep_translated(QWidget* widget, std::function<void()> apply) {
    // Must come before the move below, after which `apply` can no longer be relied on to hold the
    // callback.
    apply();
    new LanguageWatch(widget, std::move(apply));
}

QString translated(const std::string& message) {
    return translated(message.c_str());
}

QString translated(const char* message) {
    return QCoreApplication::translate(MESSAGES_CONTEXT, message);
}

std::string catalogued_language(const std::string& name) {
    // "pt_BR.UTF-8" → "pt": the first two letters, before any territory.
    std::string code = name.substr(0, name.find_first_of("_.-@"));
    // The match is exact, case included: "ES", "C" and an empty name all give "".
    for (const Language& language : LANGUAGES) {
        if (code == language.code)
            return code;
    }
    return "";
}

std::string default_language() {
    if (std::string set = catalogued_language(env("KESTRO_LANGUAGE")); !set.empty())
        return set;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const std::string value = env(name);
        if (value.empty())
            continue;
        // The first one set decides, as for every program.
        const std::string code = catalogued_language(value);
        // With LC_ALL=C and LANG=es_ES.UTF-8 the answer is "en": LANG is not consulted once LC_ALL
        // is set.
        return code.empty() ? "en" : code;
    }
    return "en";
}

std::vector<std::string> configured_languages() {
    std::vector<std::string> languages;
    const std::string setting = env("KESTRO_LANGUAGES");
    std::size_t start = 0;
    // "en,xx,es,en" is cut at 0, 3, 6 and 9 and gives en, es: the unknown and the repeated code
    // are dropped. The last piece has no comma, so `comma` becomes the size, 11, and start = 12
    // ends the loop.
    while (start <= setting.size()) {
        const std::size_t comma = std::min(setting.find(',', start), setting.size());
        const std::string code = catalogued_language(setting.substr(start, comma - start));
        if (!code.empty() && std::find(languages.begin(), languages.end(), code) == languages.end())
            languages.push_back(code);
        start = comma + 1;
    }
    if (languages.size() < 2)
        languages.clear();
    return languages;
}

bool use_language(const std::string& code) {
    if (code == language_in_use())
        return true;
    // Loaded before the old translator is taken out, so a failure leaves the present language
    // working.
    std::unique_ptr<QTranslator> next = load_catalogue(code);
    if (code != "en" && !next) {
        spdlog::warn("No catalogue for the language {}", code);
        return false;
    }
    // Qt does not own the translator: it is taken out of the application before the assignment
    // below destroys it.
    if (installed())
        QCoreApplication::removeTranslator(installed().get());
    installed() = std::move(next);
    if (installed())
        QCoreApplication::installTranslator(installed().get());
    language_in_use() = code;
    spdlog::info("Language: {}", code);
    return true;
}

const std::string& current_language() {
    return language_in_use();
}

}  // namespace kestro
