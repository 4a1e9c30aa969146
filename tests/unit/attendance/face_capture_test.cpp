#include "core/attendance/face_capture.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/api/api.h"
#include "core/util/base64.h"
#include "core/vision/jpeg.h"
#include "log_capture.h"
#include "server_fixture.h"

namespace kestro {
namespace {

using test::Reply;

const char* const EVENT_PATH = "/api/device/v5/registerevent";
const char* const THUMBNAIL_PATH = "/api/device/v5/person/S1/thumbnail";

std::string success_event(const char* modified_at = "2024-01-01 00:00:00") {
    return std::string(
               R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": {"eventLog": {"eventType": "CHECKIN", )"
               R"("eventTime": "2024-03-05 07:00:00", "eventTimeZone": 0, "eventId": 1, "person": {"systemId": "S1", )"
               R"("firstName": "Ann", "lastName": "Lee", "employeeCode": "E7", "modifiedAt": ")") +
           modified_at + R"("}}}})";
}

std::string png_base64(int shade) {
    std::vector<std::uint8_t> png;
    cv::imencode(".png", cv::Mat(8, 8, CV_8UC3, cv::Scalar(shade, shade, shade)), png);
    return base64_encode(png);
}

std::string thumbnail_reply(const std::string& base64) {
    return R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": ")" + base64 +
           "\"}";
}

class FaceCaptureTest : public ::testing::Test, protected test::ServerFixture {
  protected:
    FaceCaptureTest()
        : ServerFixture(std::chrono::seconds(2), std::chrono::seconds(2)),
          service(session, options) {
        register_session();
        // A picture with a left-right difference, so mirroring shows: red on
        // the camera's left, shown (and sent) on the right.
        frame.picture = cv::Mat(48, 64, CV_8UC3, cv::Scalar(200, 30, 30));
        frame.picture(cv::Rect(0, 0, 32, 48)).setTo(cv::Scalar(30, 30, 200));
        frame.mirrored = true;
    }
    CaptureOutcome capture() { return capture_face(frame, service, session); }

    DataService service;
    CameraFrame frame;
};

TEST_F(FaceCaptureTest, SuccessSendsTheFrameAsJpegAndCachesTheThumbnail) {
    server.script("POST", EVENT_PATH, Reply::json(200, success_event()));
    server.script("GET", THUMBNAIL_PATH, Reply::json(200, thumbnail_reply(png_base64(90))));

    const CaptureOutcome first = capture();
    ASSERT_TRUE(first.report);
    EXPECT_FALSE(first.message);
    EXPECT_EQ(display_text(first.report->eventlog->person->firstName), "Ann");
    ASSERT_TRUE(first.thumbnail);
    EXPECT_EQ(*first.thumbnail, *base64_decode(png_base64(90)));

    // The body carries exactly what the picture encodes to, mirrored as shown.
    const auto events = server.requests();
    const auto sent = std::find_if(events.begin(), events.end(),
                                   [](const auto& r) { return r.path == EVENT_PATH; });
    ASSERT_NE(sent, events.end());
    const Json body = Json::parse(sent->body);
    const auto jpeg = base64_decode(body["registerEventIdData"][0]["rawData"].get<std::string>());
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(*jpeg, encode_capture_jpeg(frame.picture, /*mirrored=*/true));
    const cv::Mat decoded = cv::imdecode(*jpeg, cv::IMREAD_COLOR);
    ASSERT_EQ(decoded.size(), frame.picture.size());
    EXPECT_GT(decoded.at<cv::Vec3b>(24, 4)[0], 150);   // blue on the left (BGR)
    EXPECT_GT(decoded.at<cv::Vec3b>(24, 60)[2], 150);  // red on the right

    // A second event of the same, unchanged person: served from the cache.
    const CaptureOutcome second = capture();
    ASSERT_TRUE(second.report);
    EXPECT_EQ(second.thumbnail, first.thumbnail);
    EXPECT_EQ(requests_to(THUMBNAIL_PATH), 1u);
}

// A camera-like picture: noise smoothed into gradients, the same every run.
cv::Mat test_picture() {
    cv::Mat picture(720, 1280, CV_8UC3);
    cv::RNG rng(20241215);
    rng.fill(picture, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(255));
    cv::GaussianBlur(picture, picture, cv::Size(7, 7), 0);
    return picture;
}

std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const std::uint8_t b : bytes)
        hash = (hash ^ b) * 1099511628211ull;
    return hash;
}

TEST(CaptureJpeg, TheFullSizeMirroredFrameAsTheServerGotItBefore) {
    const cv::Mat picture = test_picture();
    for (const bool mirrored : {true, false}) {
        SCOPED_TRACE(mirrored);
        // Made from the camera's full picture, never from the preview: byte
        // for byte what the whole (mirrored) frame in RGBA encodes to.
        cv::Mat rgba;
        cv::cvtColor(picture, rgba, cv::COLOR_BGR2RGBA);
        if (mirrored)
            cv::flip(rgba, rgba, 1);
        cv::Mat bgr;
        cv::cvtColor(rgba, bgr, cv::COLOR_RGBA2BGR);
        const auto jpeg = encode_capture_jpeg(picture, mirrored);
        EXPECT_EQ(jpeg, encode_jpeg(bgr, CAPTURE_JPEG_QUALITY));

        // As good for the server's matcher as the OpenCV encoding it got
        // before: same size, within 45 dB of it, as close to the frame.
        std::vector<std::uint8_t> before;
        ASSERT_TRUE(cv::imencode(".jpg", bgr, before, {cv::IMWRITE_JPEG_QUALITY, 98}));
        const cv::Mat now_decoded = cv::imdecode(jpeg, cv::IMREAD_COLOR);
        const cv::Mat before_decoded = cv::imdecode(before, cv::IMREAD_COLOR);
        ASSERT_EQ(now_decoded.size(), bgr.size());
        EXPECT_GE(cv::PSNR(now_decoded, before_decoded), 45.0);
        EXPECT_GE(cv::PSNR(now_decoded, bgr), cv::PSNR(before_decoded, bgr) - 0.1);
    }
    // The encoder's output is pinned: a change of library or settings shows here.
    EXPECT_EQ(fnv1a(encode_capture_jpeg(picture, false)), 14666698634203322892ull);
}

TEST(CaptureJpeg, OnlyPicturesAreKeptAsPhotos) {
    const auto jpeg = encode_jpeg(test_picture()(cv::Rect(0, 0, 160, 160)).clone(), 90);
    auto truncated = jpeg;
    truncated.resize(jpeg.size() / 2);
    auto text =
        std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(cv::imencode(".png", test_picture()(cv::Rect(0, 0, 16, 16)), png));
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool picture;
    } cases[] = {
        {"JPEG", jpeg, true},
        {"PNG", png, true},
        {"truncated JPEG", truncated, false},
        {"JPEG start only", {0xFF, 0xD8, 0xFF, 0xE0}, false},
        {"text", text, false},
        {"empty", {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_picture(c.bytes), c.picture) << c.what;
}

TEST_F(FaceCaptureTest, ANewerPersonRecordRefreshesTheThumbnail) {
    server.script("POST", EVENT_PATH, Reply::json(200, success_event("2024-01-01 00:00:00")));
    server.script("GET", THUMBNAIL_PATH, Reply::json(200, thumbnail_reply(png_base64(10))));
    ASSERT_TRUE(capture().report);

    server.clear_script();
    server.script("POST", "/oauth/token", Reply::json(200, test::TOKEN_REPLY));
    server.script("POST", EVENT_PATH, Reply::json(200, success_event("2024-06-01 00:00:00")));
    server.script("GET", THUMBNAIL_PATH, Reply::json(200, thumbnail_reply(png_base64(250))));
    const CaptureOutcome refreshed = capture();
    ASSERT_TRUE(refreshed.thumbnail);
    EXPECT_EQ(*refreshed.thumbnail, *base64_decode(png_base64(250)));
    EXPECT_EQ(requests_to(THUMBNAIL_PATH), 2u);
}

// No photo, or Base64 that is not a picture: the event shows with the
// placeholder, and nothing is cached, so a later event asks again.
TEST_F(FaceCaptureTest, NoUsableThumbnailGivesTheEventWithoutAPhoto) {
    for (const std::string& returned :
         {std::string(), base64_encode(std::string("not a picture"))}) {
        SCOPED_TRACE(returned);
        server.clear_requests();
        server.script("POST", EVENT_PATH, Reply::json(200, success_event()));
        server.script("GET", THUMBNAIL_PATH, Reply::json(200, thumbnail_reply(returned)));
        for (int i = 0; i < 2; ++i) {
            const CaptureOutcome outcome = capture();
            ASSERT_TRUE(outcome.report);
            EXPECT_FALSE(outcome.thumbnail);
            EXPECT_FALSE(outcome.message);
        }
        EXPECT_EQ(requests_to(THUMBNAIL_PATH), 2u);
    }
}

struct FailureCase {
    const char* name;
    Reply event_reply;
    std::optional<std::string> message;
    std::string standard_output;
    Reply token_reply = Reply::json(200, test::TOKEN_REPLY);
};
// Without kept punches. A refusal says what it means: not handled (busy),
// refused (not registered), or may have been recorded when the request went
// out without a usable answer; a failed token request never sent the event.
TEST_F(FaceCaptureTest, FailuresBecomeTheirMessages) {
    const FailureCase cases[] = {
        {"refused",
         Reply::json(
             200,
             R"({"statusDescription": "", "statusCode": "NO_MATCH_FOUND", "returnValue": null})"),
         "User not found!", "NO_MATCH_FOUND\n"},
        {"failed to extract",
         Reply::json(
             200,
             R"({"statusDescription": "", "statusCode": "FAILED_TO_EXTRACT", "returnValue": {"unidentifiedEventlogView": {"errorEventType": "BAD_LIGHTING"}}})"),
         "Failed to identify! Try with different lighting.", "FAILED_TO_EXTRACT\n"},
        {"not registered", Reply::json(401, "{}"), NOT_REGISTERED_MESSAGE, ""},
        {"forbidden", Reply::json(403, "{}"), NOT_REGISTERED_MESSAGE, ""},
        {"not found", Reply::json(404, "{}"), NOT_REGISTERED_MESSAGE, ""},
        {"unavailable", Reply::json(503, "{}"), SERVER_BUSY_MESSAGE, ""},
        {"too many requests", Reply::json(429, "{}"), SERVER_BUSY_MESSAGE, ""},
        {"server error", Reply::json(500, "{}"), UNCONFIRMED_MESSAGE, ""},
        {"proxy's bad gateway page", Reply::proxy_page(502), UNCONFIRMED_MESSAGE, ""},
        {"gateway time-out", Reply::json(504, "{}"), UNCONFIRMED_MESSAGE, ""},
        {"not JSON", Reply::proxy_page(200), UNCONFIRMED_MESSAGE, ""},
        {"dropped", Reply::dropped(), UNCONFIRMED_MESSAGE, ""},
        {"token request failed", Reply::json(200, "{}"), CANNOT_CONNECT_MESSAGE, "",
         Reply::json(500, "{}")},
        {"success without a person",
         Reply::json(200,
                     R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": {}})"),
         std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clear_script();
        server.script("POST", "/oauth/token", c.token_reply);
        server.script("POST", EVENT_PATH, c.event_reply);
        service.reset();  // each case asks for its token
        ::testing::internal::CaptureStdout();
        const CaptureOutcome outcome = capture();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.standard_output);
        EXPECT_FALSE(outcome.report);
        EXPECT_EQ(outcome.message, c.message);
    }
    EXPECT_EQ(requests_to(THUMBNAIL_PATH), 0u);
}

// The server recorded the event: whatever goes wrong with the photo, the
// person gets their card (the placeholder photo) and no failure message.
TEST_F(FaceCaptureTest, ARecordedEventStaysRecordedWhenItsPhotoFails) {
    const std::pair<const char*, Reply> cases[] = {
        {"server gone", Reply::dropped()},
        {"refused", Reply::json(403, "{}")},
        {"not Base64", Reply::json(200, thumbnail_reply("not base64!"))},
        {"not JSON", Reply::json(200, "<html>")},
    };
    for (const auto& [name, reply] : cases) {
        SCOPED_TRACE(name);
        server.clear_script();
        server.script("POST", "/oauth/token", Reply::json(200, test::TOKEN_REPLY));
        server.script("POST", EVENT_PATH, Reply::json(200, success_event()));
        server.script("GET", THUMBNAIL_PATH, reply);
        test::LogCapture log;
        const CaptureOutcome outcome = capture();
        ASSERT_TRUE(outcome.report);
        EXPECT_EQ(display_text(outcome.report->eventlog->person->systemId), "S1");
        EXPECT_FALSE(outcome.thumbnail);
        EXPECT_FALSE(outcome.message);
        EXPECT_FALSE(outcome.kept_time);
        EXPECT_TRUE(log.any_contains("warning No photo for the recorded punch of S1: "));
    }
}

TEST(CaptureMessages, StatusAndErrorEventTables) {
    const auto with_type = [](const char* type) {
        return EventReport::from_json(
            Json{{"unidentifiedEventlogView", {{"errorEventType", type}}}});
    };
    struct Case {
        Json status;
        std::optional<EventReport> report;
        const char* message;
    };
    const Case cases[] = {
        {"PERIPHERAL_NOT_AVAILABLE", std::nullopt, "Peripheral not ready!"},
        {"NO_MATCH_FOUND", std::nullopt, "User not found!"},
        {"SOCKET_TIMEOUT", std::nullopt,
         "Cannot connect to service! Please contact administrator."},
        {"INVALID_CLIENT_TIME", std::nullopt,
         "Time difference detected! Check device time settings."},
        {"MATCHING_SERVER_ERROR", std::nullopt,
         "Licensing issues in server! Please contact administrator"},
        {"ALREADY_CHECKIN", std::nullopt, "Already checked in"},
        {"DEVICE_NOT_AVAILABLE", std::nullopt, "Device blocked! Please contact administrator."},
        {"SPOOF_DETECTED", std::nullopt, "Liveness failed!"},
        {"SOMETHING_NEW", std::nullopt, "Failed"},
        {nullptr, std::nullopt, "Failed"},
        {"FAILED_TO_EXTRACT", with_type("SPOOF_DETECTED"), "Liveness failed!"},
        {"FAILED_TO_EXTRACT", with_type("MASK_DETECTED"), "Identify with mask is not enabled!"},
        {"FAILED_TO_EXTRACT", with_type("BAD_POSE"), "Failed to identify! Try again."},
        {"FAILED_TO_EXTRACT", with_type("TOO_NOISY"), "Failed to identify! Try again."},
        {"FAILED_TO_EXTRACT", with_type("BAD_LIGHTING"),
         "Failed to identify! Try with different lighting."},
        {"FAILED_TO_EXTRACT", with_type("OBJECT_NOT_FOUND"), "No faces found! Try again."},
        {"FAILED_TO_EXTRACT", with_type("BIOMETRIC_MATCHER_ERROR"),
         "License issues in server! Please contact administrator."},
        {"FAILED_TO_EXTRACT", with_type("WHATEVER"),
         "Failed to identify! Capture with enough lighting."},
        {"FAILED_TO_EXTRACT", std::nullopt, "Failed to identify! Capture with enough lighting."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(capture_failure_message(c.status, c.report), c.message) << c.status.dump();
    }
}

}  // namespace
}  // namespace kestro
