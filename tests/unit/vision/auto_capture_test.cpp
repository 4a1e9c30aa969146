// People walking up to a touchless kiosk one after another, from a model:
// the real face detector and touchless rule over rendered scenes (an empty
// wall, then the portrait swaying, leaning and turning, now and then looking
// away), analysed at the rates the kiosk uses. Whatever the rhythm, each
// person is captured exactly once.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/config/preference.h"
#include "core/vision/auto_capture.h"
#include "core/vision/face_analysis.h"
#include "portrait.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;

const cv::Size SIZE(320, 180);  // the camera's analysis picture
const cv::Scalar WALL(168, 176, 182);
const cv::Scalar HAIR(30, 36, 44);

struct Person {
    double arrives = 0;  // s
    double leaves = 0;
    double phase = 0;  // of the swaying, s
    // Looking away (the face covered by the back of the head): from, to (s).
    std::vector<std::pair<double, double>> away;
};

class Door {
  public:
    Door() : portrait_(test::portrait_frame(SIZE)) {
        auto detector = FaceDetector::load(preference::face_cascade());
        if (!detector)
            return;
        const FaceAnalysis analysis = detector->analyse(portrait_);
        if (analysis.face)
            face_ = *analysis.face;
    }
    bool ready() const { return face_.area() > 0; }

    // The scene at `t` s: the wall, or whoever is there.
    cv::Mat picture(const std::vector<Person>& people, double t) const {
        cv::Mat out(SIZE, CV_8UC3, WALL);
        for (const Person& person : people) {
            if (t < person.arrives || t >= person.leaves)
                continue;
            const double s = t - person.arrives + person.phase;
            const double w = SIZE.width;
            const double h = SIZE.height;
            const double dx = 0.04 * w * std::sin(2 * M_PI * s / 3.1);
            const double dy = 0.02 * h * std::sin(2 * M_PI * s / 2.3);
            const double scale = 1 + 0.06 * std::sin(2 * M_PI * s / 4.7);
            const double turn = 1 - 0.3 * std::pow(std::max(0.0, std::sin(2 * M_PI * s / 7.3)), 6);
            const cv::Size sized(static_cast<int>(w * scale * turn), static_cast<int>(h * scale));
            cv::Mat scaled;
            cv::resize(portrait_, scaled, sized, 0, 0, cv::INTER_AREA);
            const double left = (w - sized.width) / 2 + dx;
            const double top = (h - sized.height) / 2 + dy;
            for (const auto& [from, to] : person.away) {
                if (t >= person.arrives + from && t < person.arrives + to) {
                    const cv::Point centre(
                        static_cast<int>((face_.x + face_.width / 2) * sized.width),
                        static_cast<int>((face_.y + face_.height / 2) * sized.height));
                    const cv::Size axes(static_cast<int>(face_.width * sized.width * 0.6),
                                        static_cast<int>(face_.height * sized.height * 0.65));
                    cv::ellipse(scaled, centre, axes, 0, 0, 360, HAIR, cv::FILLED);
                }
            }
            const cv::Rect at(static_cast<int>(left), static_cast<int>(top), sized.width,
                              sized.height);
            const cv::Rect clip = at & cv::Rect(cv::Point(), SIZE);
            scaled(clip - at.tl()).copyTo(out(clip));
        }
        return out;
    }

    // The moments (s) touchless captures started, the analyses run as the
    // kiosk runs them: five a second, ten while the rule decides.
    std::vector<double> captures(const std::vector<Person>& people, double until) const {
        auto detector = FaceDetector::load(preference::face_cascade());
        AutoCaptureRule rule;
        const auto t0 = AutoCaptureRule::Clock::now();
        std::vector<double> taken;
        for (double t = 0; t < until; t += rule.deciding() ? 0.1 : 0.2) {
            const auto now = t0 + std::chrono::microseconds(std::llround(t * 1e6));
            if (rule.update(detector->analyse(picture(people, t)), now)) {
                rule.captured(now);
                rule.attempt_ended(true);
                taken.push_back(t);
            }
        }
        return taken;
    }

  private:
    cv::Mat portrait_;
    cv::Rect2d face_;  // in the portrait, 0..1
};

// Each person's captures; the text lists the people and captures that broke
// the rule.
std::string judge(const std::vector<Person>& people, const std::vector<double>& taken) {
    std::ostringstream faults;
    std::vector<int> count(people.size(), 0);
    for (double t : taken) {
        bool whose = false;
        for (std::size_t i = 0; i < people.size(); ++i) {
            if (t >= people[i].arrives && t < people[i].leaves) {
                ++count[i];
                whose = true;
            }
        }
        if (!whose)
            faults << "a capture at " << t << " s with nobody there; ";
    }
    for (std::size_t i = 0; i < people.size(); ++i) {
        if (count[i] != 1)
            faults << "person " << i << " (" << people[i].arrives << "-" << people[i].leaves
                   << " s) captured " << count[i] << " times; ";
    }
    return faults.str();
}

TEST(DoorQueue, TwoSecondsInViewHalfASecondApart) {
    const Door door;
    ASSERT_TRUE(door.ready()) << "package opencv-data";
    std::vector<Person> people;
    for (int i = 0; i < 12; ++i)
        people.push_back({1.0 + i * 2.5, 3.0 + i * 2.5, 0.7 * i, {}});
    const std::string faults = judge(people, door.captures(people, 31));
    EXPECT_EQ(faults, "");
}

TEST(DoorQueue, SomeoneWhoStaysAMinuteIsCapturedOnce) {
    const Door door;
    ASSERT_TRUE(door.ready());
    // Swaying, leaning, turning, and looking away for up to 1.1 s now and then.
    const std::vector<Person> people{
        {1.0, 61.0, 0, {{5, 5.4}, {12, 13.1}, {20, 20.6}, {31, 32}, {44, 44.3}, {52, 53}}}};
    const std::string faults = judge(people, door.captures(people, 63));
    EXPECT_EQ(faults, "");
}

// Random queues: stays of 1.5 to 4 s, gaps of 0.5 to 2 s, looking away for
// 0.3 to 1.1 s after the first 1.2 s. KESTRO_DOOR_SEED replays one seed;
// KESTRO_DOOR_RUNS sets how many seeds run (3).
TEST(DoorQueue, RandomQueuesEachPersonOnce) {
    const Door door;
    ASSERT_TRUE(door.ready());
    std::vector<std::uint32_t> seeds;
    if (const char* seed = std::getenv("KESTRO_DOOR_SEED")) {
        seeds.push_back(static_cast<std::uint32_t>(std::strtoul(seed, nullptr, 10)));
    } else {
        const char* runs = std::getenv("KESTRO_DOOR_RUNS");
        const int n = runs != nullptr ? std::atoi(runs) : 3;
        std::random_device device;
        for (int i = 0; i < n; ++i)
            seeds.push_back(device());
    }
    for (const std::uint32_t seed : seeds) {
        std::mt19937 random(seed);
        const auto uniform = [&](double a, double b) {
            return std::uniform_real_distribution<double>(a, b)(random);
        };
        std::vector<Person> people;
        double t = uniform(1, 3);
        for (int i = 0; i < 10; ++i) {
            Person person{t, t + uniform(1.5, 4), uniform(0, 8), {}};
            for (double from = 1.2 + uniform(0, 1); from + 1.1 < person.leaves - person.arrives;
                 from += uniform(1.5, 4)) {
                person.away.emplace_back(from, from + uniform(0.3, 1.1));
                from = person.away.back().second;
            }
            people.push_back(person);
            t = person.leaves + uniform(0.5, 2);
        }
        const std::string faults = judge(people, door.captures(people, t));
        EXPECT_EQ(faults, "") << "seed " << seed << " (KESTRO_DOOR_SEED=" << seed << " replays it)";
    }
}

}  // namespace
}  // namespace kestro
