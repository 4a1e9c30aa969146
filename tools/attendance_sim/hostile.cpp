#include "tools/attendance_sim/hostile.h"

#include <opencv2/imgcodecs.hpp>

#include <cstdint>
#include <vector>

#include "core/util/base64.h"
#include "tools/attendance_sim/sim_records.h"

namespace sim {

std::string hostile_text(std::size_t i) {
    using namespace std::string_literals;
    const std::string forged = "\n"s + FORGED_LINE;
    const std::string texts[] = {
        "<img src='/dev/zero'>Zero",
        "<b>Bold</b><font size=99>Huge</font><a href='https://example.invalid/'>link</a>",
        "\u202Enamow\u202C E1001",
        "NUL\0hidden tail"s,
        "Two" + forged + " line",
        "\x1b[2J\x1b[31mred\x07\r\b\tend",
        std::string(10000, 'W'),
        "<img src='/etc/passwd'><table><tr><td>cell</td></tr></table>",
    };
    return texts[i % std::size(texts)];
}

Json hostile_person(std::size_t i) {
    // A new id each time, so the kiosk fetches each turn's thumbnail.
    return Json{{"personId", 10},
                {"systemId", "../../x?y#z" + std::to_string(i) + hostile_text(4)},
                {"firstName", hostile_text(i)},
                {"lastName", hostile_text(i + 2)},
                {"employeeCode", hostile_text(i + 5)},
                {"syncState", "SYNCED"},
                {"modifiedAt", "2026-01-01 08:00:00"}};
}

Json hostile_settings(std::size_t count, int round) {
    Json list = Json::array();
    for (std::size_t i = 0; i < count; ++i) {
        list.push_back(Json{{"settingKey", "X" + std::to_string(i)},
                            {"settingValue", std::to_string(round) + hostile_text(i % 6)}});
    }
    for (const char* key : {"HIDE_USERLIST", "RESULT_DIALOG_TIMEOUT", "AUTO_CAPTURE"})
        list.push_back(Json{{"settingKey", key}, {"settingValue", hostile_text(1)}});
    return list;
}

namespace {

std::string encoded(const cv::Mat& image, const char* extension) {
    std::vector<std::uint8_t> bytes;
    cv::imencode(extension, image, bytes);
    return kestro::base64_encode(bytes);
}

}  // namespace

std::string hostile_thumbnail(std::size_t i) {
    switch (i % 4) {
        case 0:
            return encoded(cv::Mat(5600, 5600, CV_8UC1, cv::Scalar(0)), ".png");
        case 1: {
            // A small JPEG whose frame header says 8192 x 8192.
            std::vector<std::uint8_t> jpeg;
            cv::imencode(".jpg", cv::Mat(16, 16, CV_8UC3, cv::Scalar(0, 128, 0)), jpeg);
            for (std::size_t at = 0; at + 8 < jpeg.size(); ++at) {
                if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC0) {
                    jpeg[at + 5] = 0x20;
                    jpeg[at + 6] = 0x00;
                    jpeg[at + 7] = 0x20;
                    jpeg[at + 8] = 0x00;
                    break;
                }
            }
            return kestro::base64_encode(jpeg);
        }
        case 2:
            return kestro::base64_encode(std::string("<svg onload='alert(1)'>no picture</svg>"));
        default:
            return thumbnail_base64(PEOPLE[0]);
    }
}

}  // namespace sim
