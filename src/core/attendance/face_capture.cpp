/*
 * Turns one camera frame into an attendance event and reports how it ended. The time is read
 * first, then the frame is encoded as JPEG and sent through the DataService; the reply, or the
 * exception thrown instead, decides the result. A request that did not reach the server can be
 * handed to the offline punches to be sent later, while one that may have been recorded is set
 * aside for the operator. For a refusal, two tables map server codes to the operator's message.
 * After a recorded event the person's photo is looked up, first in the session, then on the
 * server.
 */
#include "core/attendance/face_capture.h"

#include <spdlog/spdlog.h>
#include <opencv2/imgproc.hpp>

#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "core/api/api.h"
#include "core/model/outside_text.h"
#include "core/punches/offline_punches.h"
#include "core/state/server_clock.h"
#include "core/state/session.h"
#include "core/util/base64.h"
#include "core/util/program_output.h"
#include "core/util/time_util.h"
#include "core/util/translatable.h"
#include "core/vision/jpeg.h"

namespace kestro {

namespace {

// Searched from the top for the reply's status code. A null message is not a missing text: it
// tells capture_failure_message() to look at the event's own error type in the table below, so an
// entry may be null only if that second lookup suits it.
const std::pair<const char*, const char*> STATUS_MESSAGES[] = {
    {"PERIPHERAL_NOT_AVAILABLE", KESTRO_TRANSLATABLE("kestro::Messages", "Peripheral not ready!")},
    {"NO_MATCH_FOUND", KESTRO_TRANSLATABLE("kestro::Messages", "User not found!")},
    {"UNKNOWN_ERROR", KESTRO_TRANSLATABLE("kestro::Messages", "Failed to record the event!")},
    {"SOCKET_TIMEOUT",
     KESTRO_TRANSLATABLE("kestro::Messages",
                         "Cannot connect to service! Please contact administrator.")},
    {"UNSUPPORTED_MODALITY", KESTRO_TRANSLATABLE("kestro::Messages", "Modality not supported!")},
    {"DEVICE_NOT_REGISTERED",
     KESTRO_TRANSLATABLE("kestro::Messages",
                         "Device not registered! Please contact administrator.")},
    {"INVALID_CLIENT_TIME",
     KESTRO_TRANSLATABLE("kestro::Messages",
                         "Time difference detected! Check device time settings.")},
    {"NO_TEMPLATES_AVAILABLE", KESTRO_TRANSLATABLE("kestro::Messages", "No templates enrolled!")},
    {"TASK_NOT_AVAILABLE",
     KESTRO_TRANSLATABLE("kestro::Messages", "No shifts available! Please contact administrator.")},
    {"TASK_RESTRICTED", KESTRO_TRANSLATABLE("kestro::Messages", "Attendance time is restricted!")},
    {"ATTENDANCE_NOT_ALLOWED",
     KESTRO_TRANSLATABLE("kestro::Messages", "User not allowed to use this device!")},
    {"CUSTOMER_BLOCKED", KESTRO_TRANSLATABLE("kestro::Messages", "Customer blocked!")},
    {"LOCATION_RESTRICTED", KESTRO_TRANSLATABLE("kestro::Messages", "Location restricted!")},
    {"FAILED_TO_EXTRACT", nullptr},
    {"MATCHING_SERVER_ERROR",
     KESTRO_TRANSLATABLE("kestro::Messages",
                         "Licensing issues in server! Please contact administrator")},
    {"ALREADY_CHECKIN", KESTRO_TRANSLATABLE("kestro::Messages", "Already checked in")},
    {"ALREADY_CHECKOUT", KESTRO_TRANSLATABLE("kestro::Messages", "Already checked out!")},
    {"DEVICE_NOT_AVAILABLE",
     KESTRO_TRANSLATABLE("kestro::Messages", "Device blocked! Please contact administrator.")},
    {"IS_ON_RESTRICTED_LEAVE",
     KESTRO_TRANSLATABLE("kestro::Messages",
                         "User not allowed to Checkin while on Restricted Leave!")},
    {"MULTIPLE_MATCHING",
     KESTRO_TRANSLATABLE("kestro::Messages",
                         "Matching with multiple users. Please contact administrator")},
    {"SPOOF_DETECTED", KESTRO_TRANSLATABLE("kestro::Messages", "Liveness failed!")},
};

// Consulted only for a status whose message above is null. Codes may stand in both tables, as
// SPOOF_DETECTED does, because the two are matched against different fields of the reply.
const std::pair<const char*, const char*> ERROR_EVENT_MESSAGES[] = {
    {"SPOOF_DETECTED", KESTRO_TRANSLATABLE("kestro::Messages", "Liveness failed!")},
    {"MASK_DETECTED",
     KESTRO_TRANSLATABLE("kestro::Messages", "Identify with mask is not enabled!")},
    {"BAD_OBJECT", KESTRO_TRANSLATABLE("kestro::Messages", "Failed to identify! Try again.")},
    {"BAD_DYNAMIC_RANGE",
     KESTRO_TRANSLATABLE("kestro::Messages", "Failed to identify! Try again.")},
    {"BAD_EXPOSURE", KESTRO_TRANSLATABLE("kestro::Messages", "Failed to identify! Try again.")},
    {"BAD_SHARPNESS", KESTRO_TRANSLATABLE("kestro::Messages", "Failed to identify! Try again.")},
    {"TOO_NOISY", KESTRO_TRANSLATABLE("kestro::Messages", "Failed to identify! Try again.")},
    {"BAD_CONTRAST", KESTRO_TRANSLATABLE("kestro::Messages", "Failed to identify! Try again.")},
    {"OCCLUSION", KESTRO_TRANSLATABLE("kestro::Messages", "Failed to identify! Try again.")},
    {"BAD_POSE", KESTRO_TRANSLATABLE("kestro::Messages", "Failed to identify! Try again.")},
    {"BAD_LIGHTING",
     KESTRO_TRANSLATABLE("kestro::Messages", "Failed to identify! Try with different lighting.")},
    {"OBJECT_NOT_FOUND", KESTRO_TRANSLATABLE("kestro::Messages", "No faces found! Try again.")},
    {"BIOMETRIC_MATCHER_ERROR",
     KESTRO_TRANSLATABLE("kestro::Messages",
                         "License issues in server! Please contact administrator.")},
};

}  // namespace

// Asks the server only when the session says a retry is due; otherwise the session's answer
// stands, even if it is empty. Throws when the server's text is not Base64, so a caller that can
// do without a photo has to catch.
std::optional<Bytes> person_thumbnail(const Person& person, DataService& dataservice,
                                      Session& session) {
    auto [retry, thumbnail] = session.get_person_thumbnail(person);
    if (!retry)
        return thumbnail;
    const auto reply = dataservice.get_person_thumbnail(display_text(person.systemId));
    // The order matters: get_ref to a string is valid only once is_string() has held, and an empty
    // string counts as no thumbnail rather than as a picture of no bytes.
    if (reply.success() && reply.returnValue.is_string() &&
        !reply.returnValue.get_ref<const std::string&>().empty()) {
        auto decoded = base64_decode(reply.returnValue.get_ref<const std::string&>());
        if (!decoded)
            throw std::runtime_error("thumbnail is not valid Base64");
        // Only a picture is kept: anything else would stand for the person's
        // photo until the record changes. The card shows the placeholder.
        if (!is_picture(*decoded)) {
            spdlog::warn("The thumbnail of {} is not an image", log_text_of(person.systemId));
            return std::nullopt;
        }
        session.update_person_thumbnail(person, *decoded);
        return decoded;
    }
    // The server gave nothing usable, so the answer is whatever the session returned along with
    // its retry flag. The session is not updated here.
    return thumbnail;
}

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// AttemptResult grows. The return after it covers a value outside the enumerators.
const char* result_name(AttemptResult result) {
    switch (result) {
        case AttemptResult::recorded:
            return "recorded";
        case AttemptResult::refused:
            return "refused";
        case AttemptResult::not_recognised:
            return "not_recognised";
        case AttemptResult::kept:
            return "kept";
        case AttemptResult::may_have_been_recorded:
            return "may_have_been_recorded";
        case AttemptResult::failed:
            return "failed";
    }
    return "failed";
}

// Finds the message in one or two steps. NO_MATCH_FOUND gives "User not found!" at once;
// FAILED_TO_EXTRACT has a null message, so with an errorEventType of MASK_DETECTED the second
// table gives "Identify with mask is not enabled!".
std::string capture_failure_message(const Json& status_code,
                                    const std::optional<EventReport>& report) {
    for (const auto& [code, message] : STATUS_MESSAGES) {
        if (status_code != code)
            continue;
        if (message != nullptr)
            return message;
        // FAILED_TO_EXTRACT: the reason of the unidentified event decides.
        if (report && report->unidentifiedEventlogView) {
            const Json& type = report->unidentifiedEventlogView->errorEventType;
            for (const auto& [event_type, event_message] : ERROR_EVENT_MESSAGES) {
                if (type == event_type)
                    return event_message;
            }
        }
        // Reached when the report or its unidentified event is absent, or when its error type is
        // not in the table.
        return KESTRO_TRANSLATABLE("kestro::Messages",
                                   "Failed to identify! Capture with enough lighting.");
    }
    return KESTRO_TRANSLATABLE("kestro::Messages", "Failed");
}

// Flip code 1 mirrors left to right, into a separate image, so the caller's frame stays as it was.
// Without mirroring, `shown` stays empty and the frame itself is encoded.
std::vector<std::uint8_t> encode_capture_jpeg(const cv::Mat& bgr, bool mirrored) {
    cv::Mat shown;
    if (mirrored)
        cv::flip(bgr, shown, 1);
    return encode_jpeg(mirrored ? shown : bgr, CAPTURE_JPEG_QUALITY);
}

// Works on the calling thread and returns after the server call has ended. `offline` may be null:
// then nothing is kept and the outcome carries a message instead.
CaptureOutcome capture_face(const CameraFrame& frame, DataService& dataservice, Session& session,
                            OfflinePunches* offline) {
    std::ostringstream id;
    id << std::this_thread::get_id();
    spdlog::info("Capture Image thread {}", id.str());
    // The time of the picture, for a punch kept until the server is back.
    const ServerClock* clock = dataservice.server_clock().get();
    // Read before encoding and sending, so that a slow call does not shift the punch's time. With
    // a wall time of 08:00:00 and a correction of 90 seconds, `taken` is 08:01:30.
    const auto wall = dataservice.now();
    const auto correction = clock != nullptr ? clock->correction() : std::chrono::milliseconds(0);
    const auto taken = wall + correction;
    // -1 stands for no server clock, since 0 could be read as a real time since boot.
    const auto boot_time = clock != nullptr ? clock->boot_time() : std::chrono::milliseconds(-1);
    // Only a warning: the punch goes on with the time it has. Either a server reading from this
    // boot or a synchronised system clock is enough to avoid it.
    if (clock != nullptr && !clock->latest_of_this_boot() && !clock->synchronised()) {
        spdlog::warn(
            "The punch of {}: time unverified (no reading of the server's clock since the kiosk "
            "started, and the system clock is not synchronised)",
            local_time_text(taken));
    }
    CaptureOutcome outcome;
    Bytes jpeg;
    // Declared outside the try block because the code after it reads the reply. Each handler
    // returns, so that code runs only when register_event() returned normally.
    KestroResponse<std::optional<EventReport>> response;
    // Whether the event's request went out: only then can it have been recorded.
    bool written = false;
    const std::string time = local_time_text(taken);
    // Moves the picture out of `jpeg`, so it can be called once per capture, and only after `jpeg`
    // has been tested. The punch holds the corrected time as text, but `captured_at` is the
    // uncorrected wall time, with the correction beside it in `offset`.
    const auto make_punch = [&] {
        return KeptPunch{
            .jpeg = std::move(jpeg),
            .time = time,
            .timezone = standard_utc_offset_seconds(),
            .device_code = session.device_code(),
            .captured_at =
                std::chrono::duration_cast<std::chrono::seconds>(wall.time_since_epoch()).count(),
            .boot_id = clock != nullptr ? clock->boot_id() : std::string(),
            .boot_time = boot_time.count(),
            .offset = correction.count(),
            .id = {},
            .sequence = 0,
            .resend = false};
    };
    // Certainly not handled by the server: kept to be sent later when
    // punches are kept, else `message`.
    const auto keep_or = [&](const char* message) {
        std::optional<OfflinePunches::Kept> kept;
        if (offline != nullptr && !jpeg.empty())
            kept = offline->keep(make_punch());
        // An empty `kept` means there was no offline store, no picture, or that keep() did not
        // take the punch. The message is then shown and the result stays as CaptureOutcome began.
        if (kept) {
            spdlog::info("The punch of {} is kept until the server is back", time);
            outcome.kept_time = time;
            outcome.kept_in_memory = *kept == OfflinePunches::Kept::in_memory;
            outcome.result = AttemptResult::kept;
        } else {
            outcome.message = message;
        }
        return outcome;
    };
    // May have been recorded: never sent again behind anyone's back, set
    // aside for the operator.
    const auto set_aside = [&](const std::string& why) {
        // Set before trying to store the punch, because the doubt exists whether or not it can be
        // stored. `kept` only chooses the message and whether a warning is logged.
        outcome.result = AttemptResult::may_have_been_recorded;
        std::optional<OfflinePunches::Kept> kept;
        if (offline != nullptr && !jpeg.empty())
            kept = offline->keep_unconfirmed(make_punch(), why);
        if (!kept)
            spdlog::warn("The punch of {} may have been recorded ({}): not sent again", time, why);
        outcome.message = kept ? UNCONFIRMED_KEPT_MESSAGE : UNCONFIRMED_MESSAGE;
        return outcome;
    };
    try {
        jpeg = encode_capture_jpeg(frame.picture, frame.mirrored);
        // Taken after encoding, so the span up to `reply_came` measures the server call alone.
        outcome.request_sent = std::chrono::steady_clock::now();
        // Set however the call ends.
        struct Ended {
            // The destructor runs as the try block is left, by return of the call or by exception,
            // and so before a handler's body. Time spent storing the punch is therefore not
            // counted. If encoding throws, this object does not exist yet and neither time is set.
            CaptureOutcome& outcome;
            ~Ended() { outcome.reply_came = std::chrono::steady_clock::now(); }
        } ended{outcome};
        // The hook only notes that the event's request is going out and lets it proceed. The
        // handlers below rely on `written` to tell a punch that can be sent again from one that
        // might be recorded twice.
        response = dataservice.register_event(jpeg, "FACE", [&written] {
            written = true;
            return true;
        });
    } catch (const DeviceNotRegistered& e) {
        const long status = e.status();
        // These statuses mean the request was turned away unprocessed, so sending it later cannot
        // duplicate an event. A 503 to the event itself gives the busy message if the punch cannot
        // be kept; a 503 or 500 to the token request gives the cannot-connect one.
        const bool not_handled = status == 408 || status == 429 || status == 503;
        // The token request failed on the server's side, or was not handled:
        // the face event never left. (Its 4xx refuse the device's credentials.)
        if (e.api() == "oauth/token" && (status >= 500 || not_handled))
            return keep_or(CANNOT_CONNECT_MESSAGE);
        if (not_handled)
            return keep_or(SERVER_BUSY_MESSAGE);
        // The status alone does not settle whether the event was handled. If its request went out,
        // the punch is set aside; if not, there is nothing to duplicate and it can be kept for
        // sending.
        if (refusal_of(e) == Refusal::unconfirmed)
            return written ? set_aside("HTTP status " + std::to_string(status))
                           : keep_or(CANNOT_CONNECT_MESSAGE);
        // What remains is a refusal, so the punch is not kept for later.
        outcome.message = NOT_REGISTERED_MESSAGE;
        outcome.result = AttemptResult::refused;
        return outcome;
    } catch (const CannotConnectServer& e) {
        outcome.server_unreachable = true;
        // Kept only when the request certainly never left: one that may have
        // reached the server is never sent a second time behind anyone's back.
        if (written && !e.never_sent()) {
            // The pointer cast gives null for another exception type, so the reason is the foreign
            // reply when there is one and the exception's own text otherwise.
            const auto* other = dynamic_cast<const NotTheServersReply*>(&e);
            return set_aside(other != nullptr ? other->reply() : std::string(e.what()));
        }
        return keep_or(CANNOT_CONNECT_MESSAGE);
    } catch (const std::exception& e) {
        // Covers a failed encoding among others. The punch is not kept and no message is set; the
        // outcome goes back with its starting result.
        std::cerr << "Capture failed: " << e.what() << std::endl;
        return outcome;
    }
    if (!response.success()) {
        print_line(log_text_of(response.statusCode));
        outcome.message = capture_failure_message(response.statusCode, response.returnValue);
        // Only NO_MATCH_FOUND counts as not recognised. Other failures, FAILED_TO_EXTRACT
        // included, count as refused.
        outcome.result = response.statusCode == "NO_MATCH_FOUND" ? AttemptResult::not_recognised
                                                                 : AttemptResult::refused;
        return outcome;
    }
    // Recorded, as the server says, whatever its report lacks.
    outcome.result = AttemptResult::recorded;
    // Each level is tested before the next is dereferenced. Leaving here keeps the result as
    // recorded but gives the caller no report.
    if (!response.returnValue || !response.returnValue->eventlog ||
        !response.returnValue->eventlog->person) {
        std::cerr << "Capture failed: event report without event log or person" << std::endl;
        return outcome;
    }
    // The event is recorded: whatever fails from here on, the person sees
    // their card, with the placeholder photo at worst.
    outcome.report = *response.returnValue;
    // Refers into `response`, which lives until the function returns, so it stays valid during the
    // photo lookup.
    const Person& person = *response.returnValue->eventlog->person;
    try {
        // May throw, for instance on bad Base64. The handler leaves the thumbnail unset and the
        // recorded result untouched.
        outcome.thumbnail = person_thumbnail(person, dataservice, session);
    } catch (const std::exception& e) {
        spdlog::warn("No photo for the recorded punch of {}: {}", log_text_of(person.systemId),
                     e.what());
    }
    return outcome;
}

}  // namespace kestro
