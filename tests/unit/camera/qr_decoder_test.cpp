/*
 * Checks decode_first_symbol on drawn camera frames: the whole text comes back, commas and URL
 * included, and a frame without codes gives no result.
 */
#include "core/camera/qr_decoder.h"

#include <gtest/gtest.h>

#include "qr_image.h"

namespace kestro {
namespace {

TEST(QrDecoding, RealCodes) {
    EXPECT_EQ(decode_first_symbol(test::camera_frame({test::qr_image("12345678")})), "12345678");
    EXPECT_EQ(
        decode_first_symbol(test::camera_frame({test::qr_image("12345678,https://srv:9443/x,y")})),
        "12345678,https://srv:9443/x,y");
    EXPECT_FALSE(decode_first_symbol(test::camera_frame({})));
    // Either symbol may be found first, so both answers pass.
    const auto two = decode_first_symbol(
        test::camera_frame({test::qr_image("first", 4), test::qr_image("second", 4)}));
    ASSERT_TRUE(two);
    EXPECT_TRUE(*two == "first" || *two == "second");
}

}  // namespace
}  // namespace kestro
