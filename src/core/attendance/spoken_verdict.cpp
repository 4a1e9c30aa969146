/*
 * Builds one line of speech from a capture's outcome, taking the first that is present: the
 * server's report, then a kept punch, then a plain message. Fixed texts pass through the
 * translator; without one they are spoken as they stand.
 */
#include "core/attendance/spoken_verdict.h"

#include "core/model/outside_text.h"
#include "core/punches/offline_punches.h"
#include "core/util/translatable.h"

namespace kestro {

std::string event_text(const Json& event_type) {
    if (event_type == "CHECKIN")
        return KESTRO_TRANSLATABLE("kestro::Messages", "Check-in");
    if (event_type == "CHECKOUT")
        return KESTRO_TRANSLATABLE("kestro::Messages", "Check-out");
    return KESTRO_TRANSLATABLE("kestro::Messages", "Access");
}

std::string spoken_verdict(const CaptureOutcome& outcome, const TextTranslator& translate) {
    const auto in_language = [&translate](const std::string& text) {
        return translate ? translate(text) : text;
    };
    if (outcome.report) {
        const auto& log = outcome.report->eventlog;
        // A report without an event log ends in silence; it does not fall through to the kept or
        // message texts.
        if (!log)
            return "";
        std::string text = in_language(event_text(log->eventType));
        if (log->person) {
            const std::string first = shown_text_of(log->person->firstName);
            // An empty first name drops the comma too, leaving just "Check-in".
            if (!first.empty())
                text += ", " + first;
        }
        return text;
    }
    if (outcome.kept_time)
        return in_language(PUNCH_SAVED_TEXT) + ". " +
               in_language(outcome.kept_in_memory ? PUNCH_IN_MEMORY_TEXT
                                                  : PUNCH_NOT_CONFIRMED_TEXT);
    return outcome.message ? in_language(*outcome.message) : "";
}

}  // namespace kestro
