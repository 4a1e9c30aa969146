#pragma once

#include <optional>
#include <string>

#include <opencv2/core.hpp>

namespace kestro {

// The data of the first barcode symbol ZBar finds in a frame (RGBA or BGR),
// scanned as 8-bit greyscale; nullopt when there is none.
std::optional<std::string> decode_first_symbol(const cv::Mat& frame);

// Whether bytes are valid UTF-8 text.
bool is_valid_utf8(const std::string& bytes);

}  // namespace kestro
