#include "core/camera/frame.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace kestro {
namespace {

TEST(FitSize, FillsOneWayKeepingTheShape) {
    struct Case {
        cv::Size box, image, expected;
    };
    for (const auto& c : {
             Case{{800, 600}, {640, 480}, {800, 600}},
             Case{{1000, 500}, {640, 480}, {667, 500}},
             Case{{600, 600}, {640, 480}, {600, 450}},
             Case{{700, 500}, {1920, 1080}, {700, 394}},
             Case{{700, 500}, {480, 640}, {375, 500}},
             Case{{3, 1000}, {1920, 1080}, {3, 2}},
             Case{{0, 600}, {640, 480}, {}},
             Case{{600, 0}, {640, 480}, {}},
             Case{{600, 600}, {}, {}},
         }) {
        EXPECT_EQ(fit_size(c.box, c.image), c.expected) << c.box << " " << c.image;
    }
}

TEST(PreviewSize, HalvedWhenThatLosesLittleElseTheFit) {
    struct Case {
        cv::Size box, camera, expected;
    };
    for (const auto& c : {
             Case{{704, 500}, {1280, 720}, {640, 360}},  // half: 91 % of the fit
             Case{
                 {704, 500}, {1920, 1080}, {704, 396}},  // a half is too large, a quarter too small
             Case{{704, 500}, {640, 480}, {640, 480}},   // as it is: 96 %
             Case{{1300, 800}, {1280, 720}, {1280, 720}},  // as it is
             Case{{800, 500}, {1280, 720}, {800, 450}},    // half would be 80 %: the fit
             Case{{1000, 700}, {1920, 1080}, {960, 540}},
             Case{{1000, 700}, {3840, 2160}, {960, 540}},  // a quarter
             Case{{1200, 800}, {1920, 1080}, {1200, 675}},
             Case{{700, 500}, {320, 240}, {667, 500}},  // enlarged
             Case{{0, 500}, {1280, 720}, {}},
         }) {
        EXPECT_EQ(preview_size(c.box, c.camera), c.expected) << c.box << " " << c.camera;
    }
}

// One-pixel black and white columns: the finest detail a camera can give.
cv::Mat stripes(cv::Size size) {
    cv::Mat bgr(size, CV_8UC3, cv::Scalar::all(0));
    for (int x = 0; x < size.width; x += 2)
        bgr.col(x).setTo(cv::Scalar::all(255));
    return bgr;
}

double contrast(const cv::Mat& image) {
    std::vector<cv::Mat> channels;
    cv::split(image, channels);
    double low = 0;
    double high = 0;
    cv::minMaxLoc(channels[1], &low, &high);
    return high - low;
}

TEST(PreviewScaler, FineDetailDoesNotTurnIntoMoire) {
    PreviewScaler scaler;
    for (const auto& [camera, box] : {std::pair{cv::Size(1280, 720), cv::Size(704, 500)},
                                      std::pair{cv::Size(1920, 1080), cv::Size(704, 500)},
                                      std::pair{cv::Size(1280, 720), cv::Size(800, 500)},
                                      std::pair{cv::Size(1920, 1080), cv::Size(1200, 800)}}) {
        const cv::Mat bgr = stripes(camera);
        const cv::Size size = preview_size(box, camera);
        cv::Mat out;
        scaler.make(bgr, size, /*mirror=*/true, out);
        ASSERT_EQ(out.size(), size);
        ASSERT_EQ(out.type(), CV_8UC4);
        std::vector<cv::Mat> channels;
        cv::split(out, channels);
        double low = 0;
        cv::minMaxLoc(channels[3], &low);
        EXPECT_EQ(low, 255);  // opaque

        // Plain bilinear to the size that fills the box keeps stripes at full
        // contrast (the pattern is a fair test); the preview shows them as
        // grey, at a third of that at most.
        cv::Mat naive;
        cv::resize(bgr, naive, fit_size(box, camera), 0, 0, cv::INTER_LINEAR);
        EXPECT_GT(contrast(naive), 255 * 0.6) << camera << " in " << box;
        EXPECT_LE(contrast(out), 255 / 3.0 + 1) << camera << " in " << box;
    }
}

TEST(PreviewScaler, KeepsFramingAndMirrorsLikeTheFullPicture) {
    // A smooth picture with a feature near one corner: the preview must match
    // the mirrored full picture scaled the slow, careful way.
    PreviewScaler scaler;
    for (const cv::Size camera :
         {cv::Size(1280, 720), cv::Size(1920, 1080), cv::Size(1281, 721), cv::Size(640, 360)}) {
        for (const cv::Size box : {cv::Size(704, 500), cv::Size(800, 500)}) {
            cv::Mat bgr(camera, CV_8UC3);
            cv::randu(bgr, cv::Scalar::all(0), cv::Scalar::all(255));
            cv::GaussianBlur(bgr, bgr, cv::Size(0, 0), camera.width / 100.0);
            cv::circle(bgr, {camera.width / 8, camera.height / 4}, camera.width / 20,
                       cv::Scalar(0, 0, 255), cv::FILLED);
            const cv::Size size = preview_size(box, camera);
            cv::Mat out;
            scaler.make(bgr, size, /*mirror=*/true, out);
            cv::Mat mirrored;
            cv::Mat reference;
            cv::flip(bgr, mirrored, 1);
            cv::resize(mirrored, reference, size, 0, 0, cv::INTER_AREA);
            cv::Mat shown;
            cv::cvtColor(out, shown, cv::COLOR_BGRA2BGR);
            EXPECT_LT(
                cv::norm(shown, reference, cv::NORM_L1) / static_cast<double>(shown.total() * 3),
                4.0)
                << camera << " in " << box;
        }
    }
}

// The analysis picture started from the preview's first halving is the one
// made from the full frame, pixel for pixel; where the preview halved three
// times its first halving is gone and none is offered.
TEST(AnalysisReducer, StartsFromThePreviewsHalvingWithTheSameResult) {
    struct Case {
        cv::Size camera, box;
        bool halved_once;  // a first halving offered
    };
    for (const auto& c :
         {Case{{1920, 1080}, {704, 500}, true}, Case{{1280, 720}, {704, 500}, true},
          Case{{1281, 723}, {704, 500}, true}, Case{{3840, 2160}, {400, 300}, false},
          Case{{640, 480}, {704, 500}, false}}) {
        cv::Mat bgr(c.camera, CV_8UC3);
        cv::randu(bgr, cv::Scalar::all(0), cv::Scalar::all(255));
        PreviewScaler scaler;
        cv::Mat preview;
        cv::Mat first_half;
        scaler.make(bgr, preview_size(c.box, c.camera), /*mirror=*/true, preview, &first_half);
        EXPECT_EQ(!first_half.empty(), c.halved_once) << c.camera << " in " << c.box;
        cv::Mat alone;
        cv::Mat shared;
        AnalysisReducer().make(bgr, alone);
        AnalysisReducer().make(bgr, shared, first_half);
        ASSERT_EQ(shared.size(), alone.size()) << c.camera;
        EXPECT_EQ(cv::norm(shared, alone, cv::NORM_INF), 0) << c.camera << " in " << c.box;
    }
}

TEST(FramePool, GivesBuffersBackAndKeepsOnlyAFew) {
    auto pool = FramePool::create(/*kept=*/2);
    const void* buffer = nullptr;
    {
        auto frame = pool->acquire();
        frame->picture.create(720, 1280, CV_8UC3);
        buffer = frame->picture.data;
    }
    {
        // The released frame comes back with its buffer: create() keeps it.
        auto again = pool->acquire();
        again->picture.create(720, 1280, CV_8UC3);
        EXPECT_EQ(again->picture.data, buffer);
        EXPECT_EQ(pool->allocated(), 1u);
    }
    std::vector<std::shared_ptr<CameraFrame>> held;
    for (int i = 0; i < 5; ++i)
        held.push_back(pool->acquire());
    EXPECT_EQ(pool->allocated(), 5u);
    held.clear();
    EXPECT_EQ(pool->allocated(), 2u);  // only `kept` stay

    // A frame may outlive its pool.
    auto survivor = pool->acquire();
    pool.reset();
    survivor->picture.create(2, 2, CV_8UC3);
    survivor.reset();
}

}  // namespace
}  // namespace kestro
