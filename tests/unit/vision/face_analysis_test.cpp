#include "core/vision/face_analysis.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <functional>

#include "core/config/preference.h"
#include "core/vision/auto_capture.h"
#include "core/vision/face_analyser.h"
#include "core/vision/steady_outline.h"
#include "eventually.h"
#include "log_capture.h"
#include "portrait.h"
#include "temp_dir.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;

const cv::Scalar GREY(128, 128, 128);

cv::Mat on_grey(const cv::Mat& picture, cv::Rect where) {
    cv::Mat frame(720, 1280, CV_8UC3, GREY);
    cv::Mat scaled;
    cv::resize(picture, scaled, where.size(), 0, 0, cv::INTER_AREA);
    scaled.copyTo(frame(where));
    return frame;
}

TEST(FaceAnalysis, JudgesRealPhotographs) {
    auto detector = FaceDetector::load(preference::face_cascade());
    ASSERT_TRUE(detector) << "package opencv-data";
    const cv::Mat good = test::portrait_frame();
    struct Case {
        const char* name;
        std::function<cv::Mat()> frame;
        FaceVerdict expected;
        int faces;
    };
    const Case cases[] = {
        {"the portrait", [&] { return good; }, FaceVerdict::good, 1},
        {"shrunk to 60 %",
         [&] {
             return on_grey(good, {256, 144, 768, 432});
         },
         FaceVerdict::too_far, 1},
        // A face an eighth of the picture's height (a 4:3 camera): too far
        // away to be anyone's turn, not searched for at all.
        {"far away",
         [&] {
             cv::Mat frame(720, 960, CV_8UC3, GREY);
             cv::Mat scaled;
             cv::resize(good, scaled, cv::Size(510, 287), 0, 0, cv::INTER_AREA);
             scaled.copyTo(frame(cv::Rect(225, 216, 510, 287)));
             return frame;
         },
         FaceVerdict::no_face, 0},
        {"shifted left by a quarter",
         [&] {
             cv::Mat frame(720, 1280, CV_8UC3, GREY);
             good(cv::Rect(320, 0, 960, 720)).copyTo(frame(cv::Rect(0, 0, 960, 720)));
             return frame;
         },
         FaceVerdict::off_centre, 1},
        {"darkened to a fifth", [&] { return cv::Mat(good * 0.2); }, FaceVerdict::too_dark, 1},
        {"moving (45-pixel motion blur)",
         [&] {
             cv::Mat blurred;
             cv::filter2D(good, blurred, -1, cv::Mat::ones(1, 45, CV_32F) / 45.0);
             return blurred;
         },
         FaceVerdict::blurred, 1},
        {"two side by side",
         [&] {
             cv::Mat frame;
             cv::hconcat(good(cv::Rect(200, 0, 640, 720)), good(cv::Rect(200, 0, 640, 720)), frame);
             return frame;
         },
         FaceVerdict::several_faces, 2},
        {"no face", [&] { return test::faceless_frame(); }, FaceVerdict::no_face, 0},
    };
    for (const auto& c : cases) {
        const FaceAnalysis analysis = detector->analyse(c.frame());
        EXPECT_EQ(analysis.verdict, c.expected)
            << c.name << ": " << guidance_text(analysis.verdict);
        EXPECT_EQ(analysis.faces, c.faces) << c.name;
        EXPECT_EQ(analysis.face.has_value(), c.faces > 0) << c.name;
    }
    // The face found is where the astronaut's is: left of the centre, upper half.
    const auto face = detector->analyse(good).face;
    ASSERT_TRUE(face);
    EXPECT_NEAR(face->x + face->width / 2, 0.44, 0.05);
    EXPECT_NEAR(face->y + face->height / 2, 0.39, 0.05);
}

TEST(FaceAnalysis, FollowsTheFaceAndStillSeesASecondPerson) {
    auto detector = FaceDetector::load(preference::face_cascade());
    ASSERT_TRUE(detector);
    const cv::Mat good = test::portrait_frame();
    // Each picture a little brighter or darker than the last: all are searched.
    int shade = 0;
    const auto analyse = [&](const cv::Mat& frame) {
        shade = 1 - shade;
        return detector->analyse(frame + cv::Scalar::all(6 * shade));
    };
    // One person on the left, then a second steps in beside them.
    const cv::Mat person = good(cv::Rect(200, 0, 640, 720));
    cv::Mat one;
    cv::Mat two;
    cv::hconcat(person, cv::Mat(720, 640, CV_8UC3, GREY), one);
    cv::hconcat(person, person, two);
    const FaceAnalysis first = analyse(one);
    EXPECT_FALSE(detector->last_search_was_near());
    ASSERT_EQ(first.faces, 1);
    const FaceAnalysis followed = analyse(one);
    EXPECT_TRUE(detector->last_search_was_near());
    EXPECT_EQ(followed.faces, 1);
    ASSERT_TRUE(followed.face);
    EXPECT_NEAR(followed.face->x, first.face->x, 0.02);
    EXPECT_NEAR(followed.face->height, first.face->height, 0.02);

    // The second person is seen within a whole search's period.
    int analyses = 0;
    FaceAnalysis seen;
    while (analyses < FaceDetector::FULL_SEARCH_EVERY && seen.faces != 2) {
        seen = analyse(two);
        ++analyses;
    }
    EXPECT_EQ(seen.verdict, FaceVerdict::several_faces);
    EXPECT_EQ(seen.faces, 2);
    // The face gone: no face at once, not the face from before.
    EXPECT_EQ(analyse(good).verdict, FaceVerdict::good);
    EXPECT_EQ(analyse(test::faceless_frame()).verdict, FaceVerdict::no_face);
}

// The outline as a 1920x1080 preview draws it, from the real detector: still
// on a still face under changing sensor noise, and with a face that moved
// after the next analysis.
TEST(SteadyOutline, StillFaceStillOutlineMovedFaceFollowed) {
    auto detector = FaceDetector::load(preference::face_cascade());
    ASSERT_TRUE(detector);
    const cv::Mat still = test::portrait_frame();
    const auto on_screen = [](const cv::Rect2d& r) {
        return cv::Rect2d(r.x * 1920, r.y * 1080, r.width * 1920, r.height * 1080);
    };
    const auto biggest_step = [](const cv::Rect2d& a, const cv::Rect2d& b) {
        return std::max({std::abs(a.x - b.x), std::abs(a.y - b.y), std::abs(a.br().x - b.br().x),
                         std::abs(a.br().y - b.br().y)});
    };
    SteadyOutline outline;
    cv::RNG rng(7);
    std::optional<cv::Rect2d> last_drawn;
    double raw_jump = 0;
    double drawn_jump = 0;
    std::optional<cv::Rect2d> last_raw;
    for (int i = 0; i < 12; ++i) {
        cv::Mat noise(still.size(), CV_8UC3);
        rng.fill(noise, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(24));
        const FaceAnalysis analysis = detector->analyse(still + noise);
        ASSERT_TRUE(analysis.face) << i;
        const auto drawn = outline.update(analysis.face);
        ASSERT_TRUE(drawn);
        if (last_raw)
            raw_jump =
                std::max(raw_jump, biggest_step(on_screen(*last_raw), on_screen(*analysis.face)));
        if (last_drawn)
            drawn_jump =
                std::max(drawn_jump, biggest_step(on_screen(*last_drawn), on_screen(*drawn)));
        last_raw = analysis.face;
        last_drawn = drawn;
    }
    EXPECT_LE(drawn_jump, 1.0) << "the detector's own jump was " << raw_jump << " px";

    // The face moves a fifth of the picture to the right: followed at once.
    cv::Mat moved(still.size(), still.type(), GREY);
    const int shift = still.cols / 5;
    still(cv::Rect(0, 0, still.cols - shift, still.rows))
        .copyTo(moved(cv::Rect(shift, 0, still.cols - shift, still.rows)));
    const FaceAnalysis after = detector->analyse(moved);
    ASSERT_TRUE(after.face);
    const auto followed = outline.update(after.face);
    ASSERT_TRUE(followed);
    EXPECT_EQ(*followed, *after.face);
    EXPECT_NEAR(followed->x - last_drawn->x, 0.2, 0.03);
    // No face: no outline, and the next face is taken as it is.
    EXPECT_FALSE(outline.update(std::nullopt));
    EXPECT_EQ(*outline.update(last_raw), *last_raw);
}

TEST(FaceAnalysis, TextsForEachVerdict) {
    EXPECT_STREQ(guidance_text(FaceVerdict::no_face), "Look at the camera");
    EXPECT_STREQ(guidance_text(FaceVerdict::several_faces), "One person at a time");
    EXPECT_STREQ(guidance_text(FaceVerdict::too_far), "Come closer");
    EXPECT_STREQ(guidance_text(FaceVerdict::off_centre), "Move to the centre");
    EXPECT_STREQ(guidance_text(FaceVerdict::too_dark), "More light, please");
    EXPECT_STREQ(guidance_text(FaceVerdict::blurred), "Hold still");
    EXPECT_STREQ(guidance_text(FaceVerdict::good), "Ready");
}

TEST(FaceAnalysis, AMissingOrBrokenCascadeIsOneWarning) {
    test::TempDir dir;
    const std::string broken = (dir.path() / "broken.xml").string();
    {
        std::FILE* file = std::fopen(broken.c_str(), "w");
        std::fputs("<opencv_storage><not a cascade", file);
        std::fclose(file);
    }
    for (const std::string& path : {(dir.path() / "missing.xml").string(), broken}) {
        test::LogCapture log;
        EXPECT_FALSE(FaceDetector::load(path));
        EXPECT_EQ(log.lines(),
                  std::vector<std::string>{
                      "warning Face guidance off: cannot read the face cascade " + path});
    }
}

TEST(AutoCapture, OncePerPresence) {
    using V = FaceVerdict;
    AutoCaptureRule rule;
    const auto t0 = AutoCaptureRule::Clock::now();
    const auto at = [&](int ms) { return t0 + std::chrono::milliseconds(ms); };
    struct Step {
        int ms;
        FaceVerdict verdict;
        bool capture;
    };
    // Good for 700 ms, captured; staying good, or turning away for less than
    // 1 s, captures nothing more; 1 s without a face (the person left, the
    // next one steps in), then good again: once more.
    const Step steps[] = {
        {0, V::good, false},       {400, V::blurred, false},  {600, V::good, false},
        {1200, V::good, false},    {1300, V::good, true},     {1500, V::good, false},
        {5000, V::good, false},    {5200, V::no_face, false}, {6100, V::no_face, false},
        {6200, V::good, false},    {6900, V::good, false},    {7000, V::no_face, false},
        {8000, V::no_face, false}, {8100, V::good, false},    {8800, V::good, true},
    };
    for (const auto& s : steps) {
        const bool due = rule.update(s.verdict, at(s.ms));
        EXPECT_EQ(due, s.capture) << "at " << s.ms << " ms";
        if (due)
            rule.captured(at(s.ms));
    }
    // Another verdict 10 s after a capture re-arms too (someone else stepped in).
    EXPECT_FALSE(rule.update(V::off_centre, at(17600)));
    EXPECT_FALSE(rule.armed());
    EXPECT_FALSE(rule.update(V::off_centre, at(18900)));
    EXPECT_TRUE(rule.armed());
    EXPECT_FALSE(rule.update(V::good, at(19000)));
    EXPECT_TRUE(rule.update(V::good, at(19700)));
    // Due and not yet started (an attempt under way): still due next time.
    EXPECT_TRUE(rule.update(V::good, at(19900)));
}

TEST(FaceAnalyser, AnalysesTheNewestFrameAtMostFiveTimesASecond) {
    auto detector = FaceDetector::load(preference::face_cascade());
    ASSERT_TRUE(detector);
    std::mutex mutex;
    std::vector<std::pair<FaceVerdict, std::uint64_t>> results;
    FaceAnalyser analyser(std::move(detector), [&](const FaceAnalysis& a, std::uint64_t n) {
        std::lock_guard lock(mutex);
        results.emplace_back(a.verdict, n);
    });
    auto frame = std::make_shared<CameraFrame>();
    frame->picture = test::portrait_frame();
    AnalysisReducer().make(frame->picture, frame->analysis);
    // Without an analysis picture a frame is not looked at.
    auto bare = std::make_shared<CameraFrame>();
    bare->picture = frame->picture;
    analyser.offer(bare);
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t offered = 0;
    while (std::chrono::steady_clock::now() - start < 1100ms) {
        auto next = std::make_shared<CameraFrame>(*frame);
        next->number = ++offered;
        Frame offered_frame = next;
        analyser.offer(offered_frame);
        // It keeps a copy of the small picture, never the frame.
        EXPECT_EQ(offered_frame.use_count(), 2);  // `next` and `offered_frame`
        std::this_thread::sleep_for(10ms);
    }
    analyser.stop();
    std::lock_guard lock(mutex);
    EXPECT_GE(results.size(), 3u);
    EXPECT_LE(results.size(), 7u);  // 1.1 s at 5 a second, the first at once
    EXPECT_LT(results.size() * 5, offered);
    for (const auto& [verdict, number] : results) {
        EXPECT_EQ(verdict, FaceVerdict::good) << number;
        EXPECT_GE(number, 1u);
    }
}

}  // namespace
}  // namespace kestro
