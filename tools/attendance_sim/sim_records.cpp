#include "tools/attendance_sim/sim_records.h"

#include <openssl/evp.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <ctime>
#include <random>

#include "core/util/base64.h"

namespace sim {

// Colours are in OpenCV's blue, green, red order: alice's is blue 176, green 98, red 30.
const std::vector<PersonInfo> PEOPLE = {
    {"alice", "Alice", "Martin", "E1001", cv::Scalar(176, 98, 30)},
    {"bob", "Bob", "Okafor", "E1002", cv::Scalar(107, 121, 60)},
    {"carol", "Carol", "Nguyen", "E1003", cv::Scalar(48, 173, 214)},
};

std::string random_hex(std::size_t n) {
    static std::mt19937_64 engine{std::random_device{}()};
    static constexpr const char* HEX = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += HEX[engine() % 16];
    return out;
}

std::string url_decode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size()) {
            // "%41" becomes 65, 'A'. A '%' with fewer than two characters after it is copied
            // unchanged by the last branch.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::map<std::string, std::string> form_fields(const std::string& text) {
    std::map<std::string, std::string> fields;
    std::size_t pos = 0;
    // For "a=1&b=2" pos goes 0, 4, 8 and stops past the length of 7. Empty text takes one pass and
    // adds nothing.
    while (pos <= text.size()) {
        auto end = text.find('&', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string pair = text.substr(pos, end - pos);
        const auto eq = pair.find('=');
        // Decoding after the split keeps an escaped '&' or '=' inside its value. Pairs without '='
        // are dropped, and a repeated name keeps its last value.
        if (eq != std::string::npos)
            fields[url_decode(pair.substr(0, eq))] = url_decode(pair.substr(eq + 1));
        pos = end + 1;
    }
    return fields;
}

std::string password_digest(const std::string& password) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(password.data(), password.size(), digest, &size, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        // High half first: byte 0xA7 becomes "a7", so the 32-byte SHA-256 digest gives 64
        // characters.
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

std::string utc_now_text() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &utc);
    return buf;
}

std::string thumbnail_base64(const PersonInfo& person) {
    cv::Mat image(160, 160, CV_8UC3, person.colour);
    cv::circle(image, {80, 62}, 30, cv::Scalar(245, 245, 245), cv::FILLED, cv::LINE_AA);
    // With y growing downward, 180 to 360 degrees is the upper half: shoulders rising from the
    // bottom edge to y = 108, below the head, which ends at y = 92.
    cv::ellipse(image, {80, 160}, {58, 52}, 0, 180, 360, cv::Scalar(245, 245, 245), cv::FILLED,
                cv::LINE_AA);
    const std::string initials = person.first.substr(0, 1) + person.last.substr(0, 1);
    cv::putText(image, initials, {12, 30}, cv::FONT_HERSHEY_SIMPLEX, 0.8, cv::Scalar(255, 255, 255),
                2, cv::LINE_AA);
    std::vector<std::uint8_t> jpeg;
    cv::imencode(".jpg", image, jpeg, {cv::IMWRITE_JPEG_QUALITY, 90});
    return kestro::base64_encode(jpeg);
}

// The outcome travels in the body, so a status other than SUCCESS still goes out as HTTP 200
// unless the caller passes another code; its text then doubles as the description.
Reply envelope(const std::string& status, const Json& value, int http) {
    Json body = Json::object();
    body["statusDescription"] = status == "SUCCESS" ? "Operation successful" : status;
    body["returnValue"] = value;
    body["statusCode"] = status;
    return Reply::json(http, kestro::to_json_text(body));
}

}  // namespace sim
