#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace kestro {

// Where the core's texts (verdict messages, guidance, punch states) are
// translated: they are marked KESTRO_TRANSLATABLE("kestro::Messages", ...).
inline constexpr const char* MESSAGES_CONTEXT = "kestro::Messages";

// A text of the core, or one marked for MESSAGES_CONTEXT, in the language in
// use; unchanged (English) without a catalogue.
QString translated(const std::string& message);
QString translated(const char* message);

struct Language {
    const char* code;  // ISO 639-1
    const char* name;  // in the language itself, for the language button
};
inline constexpr Language LANGUAGES[] = {{"en", "English"}, {"es", "Español"},
                                         {"de", "Deutsch"}, {"fr", "Français"},
                                         {"pl", "Polski"},  {"pt", "Português"}};

// The catalogued language of a setting or a locale name ("es", "es_ES.UTF-8",
// "pt-BR"), or "" when none is catalogued.
std::string catalogued_language(const std::string& name);
// KESTRO_LANGUAGE when it names a catalogued language, else the process's
// locale (LC_ALL, LC_MESSAGES, LANG, in that order), else English.
std::string default_language();
// KESTRO_LANGUAGES ("en,es,pl"): the catalogued languages a person may choose
// at the door, in that order, each once; empty when fewer than two.
std::vector<std::string> configured_languages();

// Installs the catalogue of `code` for every text the screens show; "en"
// removes any. Qt tells every widget (QEvent::LanguageChange). False, and
// nothing changed, when there is no catalogue for it.
bool use_language(const std::string& code);
const std::string& current_language();

// `text` of `context` (a class's tr() context, "kestro::HeaderPanel") in the
// language `code`, whatever language is in use: for laying out a control
// as wide as its longest translation. `text` itself without a catalogue.
QString translation_in(const std::string& code, const char* context, const char* text);

// Runs `apply` now, and again on `widget`'s every language change, for as
// long as the widget lives: how a text set once follows a switch of language.
void keep_translated(QWidget* widget, std::function<void()> apply);

}  // namespace kestro
