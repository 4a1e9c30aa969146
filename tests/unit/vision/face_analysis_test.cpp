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

// Puts a scaled picture on a plain 1280x720 frame. `where` must lie inside the frame, because
// taking the region throws otherwise.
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
    // Compares the top left and the bottom right corners, so a rectangle that grows in place
    // counts as a jump just as one that shifts does.
    const auto biggest_step = [](const cv::Rect2d& a, const cv::Rect2d& b) {
        return std::max({std::abs(a.x - b.x), std::abs(a.y - b.y), std::abs(a.br().x - b.br().x),
                         std::abs(a.br().y - b.br().y)});
    };
    SteadyOutline outline;
    // A fixed seed gives the same noise in each run, which keeps the measured jumps repeatable.
    cv::RNG rng(7);
    std::optional<cv::Rect2d> last_drawn;
    double raw_jump = 0;
    double drawn_jump = 0;
    std::optional<cv::Rect2d> last_raw;
    for (int i = 0; i < 12; ++i) {
        cv::Mat noise(still.size(), CV_8UC3);
        // The upper bound is exclusive, so each channel is raised by 0 to 23.
        rng.fill(noise, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(24));
        const FaceAnalysis analysis = detector->analyse(still + noise);
        ASSERT_TRUE(analysis.face) << i;
        const auto drawn = outline.update(analysis.face);
        ASSERT_TRUE(drawn);
        // The jump of the raw rectangles is measured only for the failure message; the limit
        // applies to the drawn ones.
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
    // 1280 / 5 = 256 pixels, which is 0.2 of the width, the step expected below.
    const int shift = still.cols / 5;
    still(cv::Rect(0, 0, still.cols - shift, still.rows))
        .copyTo(moved(cv::Rect(shift, 0, still.cols - shift, still.rows)));
    const FaceAnalysis after = detector->analyse(moved);
    ASSERT_TRUE(after.face);
    const auto followed = outline.update(after.face);
    ASSERT_TRUE(followed);
    // Exact equality: after a large move the outline takes the new rectangle as it is, with no
    // blending from the old place.
    EXPECT_EQ(*followed, *after.face);
    EXPECT_NEAR(followed->x - last_drawn->x, 0.2, 0.03);
    // No face: no outline, and the next face is taken as it is.
    EXPECT_FALSE(outline.update(std::nullopt));
    // The update without a face made the outline forget its state, so even a rectangle away from
    // the last one comes back unchanged.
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
        // A new capture for each path, so the comparison sees the lines of this load alone and a
        // second warning would fail it.
        test::LogCapture log;
        EXPECT_FALSE(FaceDetector::load(path));
        EXPECT_EQ(log.lines(),
                  std::vector<std::string>{
                      "warning Face guidance off: cannot read the face cascade " + path});
    }
}

// An analysis as the rule sees it: a verdict, the one face (centred, a third
// of the picture high, unless told otherwise) and the scene.
FaceAnalysis seen(FaceVerdict verdict, const cv::Mat& scene,
                  cv::Rect2d face = cv::Rect2d(0.4, 0.33, 0.2, 0.34)) {
    FaceAnalysis analysis;
    analysis.verdict = verdict;
    analysis.scene = scene;
    if (verdict != FaceVerdict::no_face) {
        analysis.faces = verdict == FaceVerdict::several_faces ? 2 : 1;
        analysis.face = face;
    }
    return analysis;
}

TEST(AutoCapture, OncePerPresence) {
    using V = FaceVerdict;
    const cv::Mat wall(18, 32, CV_8U, cv::Scalar(170));
    cv::Mat person = wall.clone();
    cv::rectangle(person, cv::Rect(8, 3, 16, 15), cv::Scalar(60), cv::FILLED);
    cv::Mat turned = person.clone();
    cv::rectangle(turned, cv::Rect(12, 4, 8, 6), cv::Scalar(30), cv::FILLED);
    const cv::Rect2d elsewhere(0.05, 0.3, 0.2, 0.34);
    const cv::Rect2d larger(0.35, 0.2, 0.3, 0.55);
    struct Step {
        int ms;
        FaceAnalysis analysis;
        bool capture;
    };
    // Before anyone comes the empty scene is seen. Good for 500 ms: captured.
    // Staying, turning away for up to 1.5 s, a second face passing behind or
    // a stray match captures nothing more; leaving the scene empty for
    // 200 ms, someone else's face far away or at another size for a second,
    // or 1.5 s without a face: the next good face is captured.
    const Step steps[] = {
        {0, seen(V::no_face, wall), false},
        {200, seen(V::no_face, wall), false},
        {400, seen(V::good, person), false},
        {600, seen(V::blurred, person), false},
        {700, seen(V::good, person), false},
        {1100, seen(V::good, person), false},
        {1200, seen(V::good, person), true},
        {1300, seen(V::good, person), false},
        {5000, seen(V::off_centre, person), false},  // no retry after a recorded punch
        {16000, seen(V::good, person), false},
        {16100, seen(V::no_face, turned), false},  // turned away: not empty
        {17500, seen(V::no_face, turned), false},
        {17550, seen(V::good, person), false},
        {18100, seen(V::several_faces, person, elsewhere), false},
        {18200, seen(V::good, person), false},
        {18800, seen(V::good, person), false},
        // Gone: empty for 200 ms.
        {19000, seen(V::no_face, wall), false},
        {19100, seen(V::no_face, wall), false},
        {19200, seen(V::no_face, wall), false},
        {19400, seen(V::good, person), false},
        {19900, seen(V::good, person), true},
        // Someone else's face, far from the last one, for a second.
        {20500, seen(V::too_far, person, elsewhere), false},
        {20600, seen(V::too_far, person, elsewhere), false},
        {21500, seen(V::too_far, person, elsewhere), false},
        {21600, seen(V::too_far, person, elsewhere), false},
        {21700, seen(V::good, person), false},
        {21800, seen(V::good, person), false},
        {22200, seen(V::good, person), true},
        // At another size; a stray match for less than a second is nobody.
        {22300, seen(V::good, person, elsewhere), false},
        {22400, seen(V::good, person, elsewhere), false},
        {23000, seen(V::good, person, elsewhere), false},
        {23100, seen(V::good, person), false},
        {23200, seen(V::good, person, larger), false},
        {23300, seen(V::good, person, larger), false},
        {24300, seen(V::good, person, larger), false},
        {24800, seen(V::good, person, larger), true},
        // 1.5 s without a face, though the scene is not empty.
        {25000, seen(V::no_face, turned), false},
        {26500, seen(V::no_face, turned), false},
        {26600, seen(V::good, person, larger), false},
        {27100, seen(V::good, person, larger), true},
    };
    AutoCaptureRule rule;
    const auto t0 = AutoCaptureRule::Clock::now();
    const auto at = [&](int ms) { return t0 + std::chrono::milliseconds(ms); };
    for (const auto& s : steps) {
        const bool due = rule.update(s.analysis, at(s.ms));
        EXPECT_EQ(due, s.capture) << "at " << s.ms << " ms";
        if (due) {
            rule.captured(at(s.ms));
            rule.attempt_ended(true);
        }
    }
    // The last attempt recorded nothing: another verdict 10 s after its
    // capture re-arms the rule (the person moved); one that recorded a
    // punch never does (above).
    rule.attempt_ended(false);
    EXPECT_FALSE(rule.update(seen(V::off_centre, person, larger), at(32000)));
    EXPECT_FALSE(rule.armed());
    EXPECT_FALSE(rule.update(seen(V::off_centre, person, larger), at(37200)));
    EXPECT_TRUE(rule.armed());
    EXPECT_FALSE(rule.update(seen(V::good, person, larger), at(37300)));
    EXPECT_TRUE(rule.update(seen(V::good, person, larger), at(37800)));
    // Due and not yet started (an attempt under way): still due next time.
    EXPECT_TRUE(rule.update(seen(V::good, person, larger), at(37900)));
}

TEST(AutoCapture, DecidesFasterWhileAFaceIsHeldOrGone) {
    using V = FaceVerdict;
    const cv::Mat wall(18, 32, CV_8U, cv::Scalar(170));
    AutoCaptureRule rule;
    const auto t0 = AutoCaptureRule::Clock::now();
    rule.update(seen(V::no_face, wall), t0 - 200ms);
    rule.update(seen(V::no_face, wall), t0);
    EXPECT_FALSE(rule.deciding()) << "nobody there";
    rule.update(seen(V::too_far, wall), t0 + 100ms);
    EXPECT_TRUE(rule.deciding()) << "a face coming";
    rule.update(seen(V::good, wall), t0 + 200ms);
    ASSERT_TRUE(rule.update(seen(V::good, wall), t0 + 700ms));
    rule.captured(t0 + 700ms);
    rule.update(seen(V::good, wall), t0 + 800ms);
    EXPECT_FALSE(rule.deciding()) << "captured, still there";
    rule.update(seen(V::no_face, wall), t0 + 900ms);
    EXPECT_TRUE(rule.deciding()) << "gone, or a lapse";
    rule.update(seen(V::no_face, wall), t0 + 1200ms);
    EXPECT_TRUE(rule.armed());
    EXPECT_FALSE(rule.deciding());
}

TEST(AutoCapture, ASceneLearntSlowlyIsNotSomeoneWhoStoodThereAMoment) {
    using V = FaceVerdict;
    const cv::Mat wall(18, 32, CV_8U, cv::Scalar(170));
    cv::Mat head_down = wall.clone();
    cv::rectangle(head_down, cv::Rect(6, 2, 20, 16), cv::Scalar(50), cv::FILLED);
    AutoCaptureRule rule;
    const auto t0 = AutoCaptureRule::Clock::now();
    const auto at = [&](int ms) { return t0 + std::chrono::milliseconds(ms); };
    int ms = 0;
    for (; ms < 2000; ms += 200)
        rule.update(seen(V::no_face, wall), at(ms));
    // Walks up looking down, stands a second, looks up: captured; looks down
    // again for half a second: still the same presence.
    for (; ms < 3000; ms += 200)
        rule.update(seen(V::no_face, head_down), at(ms));
    rule.update(seen(V::good, head_down), at(ms));
    ASSERT_TRUE(rule.update(seen(V::good, head_down), at(ms + 500)));
    rule.captured(at(ms + 500));
    for (int t = 600; t <= 1100; t += 100)
        rule.update(seen(V::no_face, head_down), at(ms + t));
    EXPECT_FALSE(rule.armed());
    // Leaves: the wall again, but the empty scene learnt is not quite the
    // wall now; the presence ends 1.5 s after the face went.
    rule.update(seen(V::no_face, wall), at(ms + 1200));
    rule.update(seen(V::no_face, wall), at(ms + 1500));
    EXPECT_FALSE(rule.armed());
    rule.update(seen(V::no_face, wall), at(ms + 2100));
    EXPECT_TRUE(rule.armed());
}

TEST(FaceAnalyser, AnalysesTheNewestFrameAtMostFiveTimesASecond) {
    auto detector = FaceDetector::load(preference::face_cascade());
    ASSERT_TRUE(detector);
    std::mutex mutex;
    std::vector<std::pair<FaceVerdict, std::uint64_t>> results;
    Runtime runtime;
    FaceAnalyser analyser(runtime, std::move(detector),
                          [&](const FaceAnalysis& a, std::uint64_t n) {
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
