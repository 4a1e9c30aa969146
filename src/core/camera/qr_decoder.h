#pragma once

#include <optional>
#include <string>

#include <opencv2/core.hpp>

#include "core/model/json_text.h"

namespace kestro {

// The data of the first barcode symbol ZBar finds in a frame (RGBA or BGR),
// scanned as 8-bit greyscale; nullopt when there is none.
std::optional<std::string> decode_first_symbol(const cv::Mat& frame);

}  // namespace kestro
