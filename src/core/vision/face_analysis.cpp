#include "core/vision/face_analysis.h"

#include "core/camera/frame.h"
#include "core/util/translatable.h"

#include <spdlog/spdlog.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace kestro {

namespace {

// The cascade's settings: scale steps of 1.15, five overlapping hits to
// count as a face, never faces under 24 pixels (the cascade's own size).
constexpr double SCALE_STEP = 1.15;
constexpr int MIN_NEIGHBOURS = 5;
constexpr int MIN_FACE = 24;
// The whole-picture search starts at 60 % of the smallest face accepted:
// a face that small is told "Come closer"; a smaller one is too far away to
// be anyone's turn. Most of a search's cost is in its smallest sizes.
constexpr double SEARCH_FROM = 0.6;

}  // namespace

const char* guidance_text(FaceVerdict verdict) {
    switch (verdict) {
        case FaceVerdict::no_face:
            return KESTRO_TRANSLATABLE("kestro::Messages", "Look at the camera");
        case FaceVerdict::several_faces:
            return KESTRO_TRANSLATABLE("kestro::Messages", "One person at a time");
        case FaceVerdict::too_far:
            return KESTRO_TRANSLATABLE("kestro::Messages", "Come closer");
        case FaceVerdict::off_centre:
            return KESTRO_TRANSLATABLE("kestro::Messages", "Move to the centre");
        case FaceVerdict::too_dark:
            return KESTRO_TRANSLATABLE("kestro::Messages", "More light, please");
        case FaceVerdict::blurred:
            return KESTRO_TRANSLATABLE("kestro::Messages", "Hold still");
        case FaceVerdict::good:
            return KESTRO_TRANSLATABLE("kestro::Messages", "Ready");
    }
    return "";
}

std::unique_ptr<FaceDetector> FaceDetector::load(const std::string& cascade_path,
                                                 FaceLimits limits) {
    // CascadeClassifier::load reports a missing file on standard error in
    // its own words; it is checked first, to say it once, here.
    std::unique_ptr<FaceDetector> detector(new FaceDetector());
    detector->limits_ = limits;
    if (std::ifstream(cascade_path).good())
        detector->cascade_ = load_cascade(cascade_path);
    if (!detector->cascade_) {
        spdlog::warn("Face guidance off: cannot read the face cascade {}", cascade_path);
        return nullptr;
    }
    return detector;
}

FaceAnalysis FaceDetector::analyse(const cv::Mat& bgr) {
    if (bgr.empty())
        return {};
    // A camera's analysis picture comes through as it is (grey, small
    // enough); anything else is reduced the way the camera reduces it.
    reducer_.make(bgr, grey_);
    cv::Mat scene;
    const int scene_height = std::max(
        1, static_cast<int>(std::lround(static_cast<double>(grey_.rows) *
                                        FaceAnalysis::SCENE_WIDTH / std::max(1, grey_.cols))));
    cv::resize(grey_, scene, cv::Size(FaceAnalysis::SCENE_WIDTH, scene_height), 0, 0,
               cv::INTER_AREA);
    if (reused_ < MAX_REUSED && last_grey_.size() == grey_.size() &&
        cv::norm(grey_, last_grey_, cv::NORM_L1) <
            UNCHANGED_LEVEL * static_cast<double>(grey_.total())) {
        ++reused_;
        FaceAnalysis again = last_;
        again.unchanged = true;
        again.scene = scene;
        return again;
    }
    reused_ = 0;
    if (last_grey_.size() != grey_.size())
        track_.reset();  // another camera
    grey_.copyTo(last_grey_);
    last_ = judge();
    last_.scene = scene;
    return last_;
}

std::vector<cv::Rect> FaceDetector::search_all() {
    // Stretched to the full range, so that a dim face is still found (and
    // then judged on its real brightness); no histogram equalisation, which
    // would turn noise into faces.
    cv::normalize(grey_, stretched_, 0, 255, cv::NORM_MINMAX);
    const int smallest = std::max(
        MIN_FACE, static_cast<int>(std::lround(limits_.min_height * SEARCH_FROM * grey_.rows)));
    std::vector<cv::Rect> faces;
    cascade_->detect(stretched_, faces, SCALE_STEP, MIN_NEIGHBOURS, cv::Size(smallest, smallest),
                     cv::Size());
    return faces;
}

std::vector<cv::Rect> FaceDetector::search_near(const cv::Rect& face) {
    // Half a face of margin on each side; sizes within 15 % of the face's,
    // which the cascade's scale steps cover in two or three sizes (each costs
    // about as much, most of it in the windows on the face itself).
    const cv::Rect area = cv::Rect(face.x - face.width / 2, face.y - face.height / 2,
                                   face.width * 2, face.height * 2) &
                          cv::Rect(0, 0, grey_.cols, grey_.rows);
    const int smallest = std::max(MIN_FACE, face.width * 17 / 20);
    const int largest = face.width * 20 / 17;
    if (area.width < smallest || area.height < smallest)
        return {};
    cv::normalize(grey_(area), stretched_, 0, 255, cv::NORM_MINMAX);
    std::vector<cv::Rect> faces;
    cascade_->detect(stretched_, faces, SCALE_STEP, MIN_NEIGHBOURS, cv::Size(smallest, smallest),
                     cv::Size(largest, largest));
    for (auto& found : faces)
        found += area.tl();
    return faces;
}

FaceAnalysis FaceDetector::judge() {
    FaceAnalysis result;
    std::vector<cv::Rect> faces;
    near_search_ = track_ && near_searches_ + 1 < FULL_SEARCH_EVERY;
    if (near_search_) {
        ++near_searches_;
        faces = search_near(*track_);
        near_search_ = faces.size() == 1;
    }
    if (!near_search_) {
        near_searches_ = 0;
        faces = search_all();
    }
    track_.reset();
    if (faces.size() == 1)
        track_ = faces.front();
    result.faces = static_cast<int>(faces.size());
    if (faces.empty())
        return result;
    const double width = grey_.cols;
    const double height = grey_.rows;
    const auto largest =
        *std::max_element(faces.begin(), faces.end(),
                          [](const auto& a, const auto& b) { return a.area() < b.area(); });
    result.face = cv::Rect2d(largest.x / width, largest.y / height, largest.width / width,
                             largest.height / height);
    if (faces.size() > 1) {
        result.verdict = FaceVerdict::several_faces;
        return result;
    }
    const cv::Rect2d& face = *result.face;
    if (face.height < limits_.min_height) {
        result.verdict = FaceVerdict::too_far;
        return result;
    }
    if (std::abs(face.x + face.width / 2 - 0.5) > limits_.max_offset_x ||
        std::abs(face.y + face.height / 2 - 0.5) > limits_.max_offset_y) {
        result.verdict = FaceVerdict::off_centre;
        return result;
    }
    const cv::Mat region = grey_(largest);
    if (cv::mean(region)[0] < limits_.min_brightness) {
        result.verdict = FaceVerdict::too_dark;
        return result;
    }
    // Sharpness at one size, whatever the face's: the variance of the
    // Laplacian of the face scaled to 64x64.
    cv::Mat face64;
    cv::resize(region, face64, cv::Size(64, 64), 0, 0, cv::INTER_AREA);
    cv::Mat laplacian;
    cv::Laplacian(face64, laplacian, CV_64F);
    cv::Scalar mean;
    cv::Scalar deviation;
    cv::meanStdDev(laplacian, mean, deviation);
    if (deviation[0] * deviation[0] < limits_.min_sharpness) {
        result.verdict = FaceVerdict::blurred;
        return result;
    }
    result.verdict = FaceVerdict::good;
    return result;
}

}  // namespace kestro
