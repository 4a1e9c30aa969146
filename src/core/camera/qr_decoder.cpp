/*
 * Turns a camera frame into the text of a barcode. The frame is reduced to one packed grey plane,
 * wrapped in a ZBar image without a copy and scanned, and the first symbol's bytes are copied out.
 */
#include "core/camera/qr_decoder.h"

#include <zbar.h>

#include <memory>
#include <opencv2/imgproc.hpp>

namespace kestro {

namespace {
struct ScannerDeleter {
    void operator()(zbar::zbar_image_scanner_t* s) const { zbar::zbar_image_scanner_destroy(s); }
};
struct ImageDeleter {
    void operator()(zbar::zbar_image_t* i) const { zbar::zbar_image_destroy(i); }
};
}  // namespace

std::optional<std::string> decode_first_symbol(const cv::Mat& frame) {
    if (frame.empty())
        return std::nullopt;
    cv::Mat grey;
    if (frame.channels() == 4) {
        cv::cvtColor(frame, grey, cv::COLOR_RGBA2GRAY);
    } else if (frame.channels() == 3) {
        cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    } else {
        // Shares the frame's pixels; nothing is copied here.
        grey = frame;
    }
    // ZBar takes no row stride, so padded rows, as in a region cut from a wider frame, must be
    // packed first.
    if (!grey.isContinuous())
        grey = grey.clone();

    std::unique_ptr<zbar::zbar_image_scanner_t, ScannerDeleter> scanner(
        zbar::zbar_image_scanner_create());
    std::unique_ptr<zbar::zbar_image_t, ImageDeleter> image(zbar::zbar_image_create());
    zbar::zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image.get(), static_cast<unsigned>(grey.cols),
                              static_cast<unsigned>(grey.rows));
    // The null cleanup handler leaves the pixels with grey, which is declared earlier and so
    // outlives image.
    zbar::zbar_image_set_data(image.get(), grey.data, grey.total(), nullptr);
    if (zbar::zbar_scan_image(scanner.get(), image.get()) <= 0)
        return std::nullopt;
    const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image.get());
    if (symbol == nullptr)
        return std::nullopt;
    return std::string(zbar::zbar_symbol_get_data(symbol),
                       zbar::zbar_symbol_get_data_length(symbol));
}

}  // namespace kestro
