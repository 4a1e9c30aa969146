#pragma once

#include <opencv2/core.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/camera/frame.h"
#include "core/model/json_text.h"
#include "core/model/model.h"
#include "core/state/thumbnail_cache.h"
#include "core/util/translatable.h"

namespace kestro {

class DataService;
class OfflinePunches;
class Session;

inline constexpr const char* NOT_REGISTERED_MESSAGE =
    KESTRO_TRANSLATABLE("kestro::Messages", "Device not registered! Please contact administrator.");
inline constexpr const char* CANNOT_CONNECT_MESSAGE =
    KESTRO_TRANSLATABLE("kestro::Messages", "Cannot connect ot server!");
// The server answered 503 or 429 (it did not handle the event) and punches
// are not kept.
inline constexpr const char* SERVER_BUSY_MESSAGE =
    KESTRO_TRANSLATABLE("kestro::Messages", "The server is busy. Please try again.");
// The event's request went out and no usable answer came (a 500, 502 or 504,
// a proxy's page, a dropped connection): it may have been recorded.
inline constexpr const char* UNCONFIRMED_KEPT_MESSAGE = KESTRO_TRANSLATABLE(
    "kestro::Messages",
    "Your punch may have been recorded. It is kept for the administrator to check.");
inline constexpr const char* UNCONFIRMED_MESSAGE = KESTRO_TRANSLATABLE(
    "kestro::Messages",
    "Your punch may have been recorded. Please ask the administrator to check.");
inline constexpr int CAPTURE_JPEG_QUALITY = 98;

// How a face event ended, as the fleet's metrics count it.
enum class AttemptResult {
    recorded,
    refused,
    not_recognised,
    kept,
    may_have_been_recorded,
    failed
};
inline constexpr AttemptResult ALL_ATTEMPT_RESULTS[] = {AttemptResult::recorded,
                                                        AttemptResult::refused,
                                                        AttemptResult::not_recognised,
                                                        AttemptResult::kept,
                                                        AttemptResult::may_have_been_recorded,
                                                        AttemptResult::failed};
// "recorded", "not_recognised", ...: the metrics' label value.
const char* result_name(AttemptResult result);

// What one capture attempt came to: the event report and the person's photo
// when the server recorded the event, else the message for the toast (absent
// when the attempt failed in a way nobody at the door can act on).
struct CaptureOutcome {
    std::optional<EventReport> report;
    std::optional<Bytes> thumbnail;
    std::optional<std::string> message;
    // The capture's local time when the punch is kept until the server is back.
    std::optional<std::string> kept_time;
    // Kept in memory only (no usable credential store): lost if the kiosk stops.
    bool kept_in_memory = false;
    // No answer from the server: it could not be reached, or went silent.
    bool server_unreachable = false;
    // When the face event's request started (the picture encoded) and when
    // its call ended, answered or not; absent when it never started.
    std::optional<std::chrono::steady_clock::time_point> request_sent;
    std::optional<std::chrono::steady_clock::time_point> reply_came;
    AttemptResult result = AttemptResult::failed;
};

// The message for a face event the server did not accept.
std::string capture_failure_message(const Json& status_code,
                                    const std::optional<EventReport>& report);

// The JPEG the server gets for a camera picture (8-bit BGR, full size),
// mirrored when the screen shows it mirrored.
std::vector<std::uint8_t> encode_capture_jpeg(const cv::Mat& bgr, bool mirrored);

// The cached photo of `person`, or the server's when the cache has none or an
// older one; absent when the server has none either. Throws as DataService does.
std::optional<Bytes> person_thumbnail(const Person& person, DataService& dataservice,
                                      Session& session);

// Sends the frame's full picture as a face event and, when the server recognised someone, finds
// the person's thumbnail in the session's cache or fetches and caches it.
// Blocks for the server exchanges: run it off the UI thread. A refused event's
// status code goes to standard output. With `offline`, a face event that the
// server certainly did not handle (its request never left, or the server
// answered 503 or 429) is kept there to be sent later when punches are kept,
// and one whose request went out without a usable answer is set aside there
// as unconfirmed, for the operator.
CaptureOutcome capture_face(const CameraFrame& frame, DataService& dataservice, Session& session,
                            OfflinePunches* offline = nullptr);

}  // namespace kestro
