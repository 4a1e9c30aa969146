#pragma once

#include <qrencode.h>

#include <memory>
#include <stdexcept>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace kestro::test {

// A real QR code for `text` as a BGR image: black modules on white, with a
// four-module quiet zone, `scale` pixels a module.
inline cv::Mat qr_image(const std::string& text, int scale = 6) {
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(text.size()),
                          reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M),
        QRcode_free);
    if (!code)
        throw std::runtime_error("qrencode failed");
    const int modules = code->width;
    const int size = (modules + 8) * scale;
    cv::Mat image(size, size, CV_8UC3, cv::Scalar(255, 255, 255));
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            if (code->data[y * modules + x] & 1) {
                cv::rectangle(image, cv::Rect((x + 4) * scale, (y + 4) * scale, scale, scale),
                              cv::Scalar(0, 0, 0), cv::FILLED);
            }
        }
    }
    return image;
}

// Places images side by side on a white camera-sized frame.
inline cv::Mat camera_frame(const std::vector<cv::Mat>& images, int width = 640, int height = 480) {
    cv::Mat frame(height, width, CV_8UC3, cv::Scalar(255, 255, 255));
    int x = 10;
    for (const auto& image : images) {
        image.copyTo(frame(cv::Rect(x, 10, image.cols, image.rows)));
        x += image.cols + 10;
    }
    return frame;
}

}  // namespace kestro::test
