#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <span>
#include <vector>

namespace kestro {

// A BGR picture (CV_8UC3) as a baseline JPEG: 4:2:0 chroma, accurate integer
// DCT, at `quality` (1-100). Throws std::runtime_error when it cannot.
std::vector<std::uint8_t> encode_jpeg(const cv::Mat& bgr, int quality);

// Whether `bytes` is a picture a card can show: a JPEG that decodes whole,
// or a PNG, GIF, BMP or WebP by its signature (their decoder is the UI's).
bool is_picture(std::span<const std::uint8_t> bytes);

}  // namespace kestro
