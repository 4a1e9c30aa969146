/*
 * Encodes BGR pictures as JPEG and decides whether bytes are an accepted picture. Both use
 * TurboJPEG handles kept per thread, so concurrent calls share none. A JPEG must decode in full to
 * be accepted, while the other formats are recognised by their opening bytes alone.
 */
#include "core/vision/jpeg.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestro {

namespace {

struct TjHandleClose {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjHandleClose>;

// One compressor and one decompressor per thread: making them costs more
// than a small picture's encoding.
tjhandle compressor() {
    // Freed when the thread ends; callers borrow the pointer and must not destroy it.
    thread_local TjHandle handle(tjInitCompress());
    return handle.get();
}

tjhandle decompressor() {
    thread_local TjHandle handle(tjInitDecompress());
    return handle.get();
}

// The cast to an unsigned byte matters where char is signed: there '\xFF' is -1 and would not
// equal the byte 255.
bool starts_with(std::span<const std::uint8_t> bytes, std::string_view signature,
                 std::size_t offset = 0) {
    return bytes.size() >= offset + signature.size() &&
           std::equal(signature.begin(), signature.end(),
                      bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace

std::vector<std::uint8_t> encode_jpeg(const cv::Mat& bgr, int quality) {
    if (bgr.empty() || bgr.type() != CV_8UC3)
        throw std::runtime_error("JPEG encoding needs a BGR picture");
    tjhandle handle = compressor();
    if (handle == nullptr)
        throw std::runtime_error("JPEG encoder unavailable");
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // The row step is passed on, so a picture cut out of a larger one, with gaps between its rows,
    // encodes correctly.
    const int status = tjCompress2(handle, bgr.data, bgr.cols, static_cast<int>(bgr.step[0]),
                                   bgr.rows, TJPF_BGR, &out, &size, TJSAMP_420, quality, 0);
    // Owned before the status check, so that the buffer is freed on a throw as well.
    const std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(out, tjFree);
    if (status != 0 || out == nullptr)
        throw std::runtime_error(std::string("JPEG encoding failed: ") + tjGetErrorStr2(handle));
    return {out, out + size};
}

bool is_picture(std::span<const std::uint8_t> bytes) {
    if (starts_with(bytes, "\xFF\xD8\xFF")) {
        tjhandle handle = decompressor();
        if (handle == nullptr)
            return false;
        const unsigned char* data = bytes.data();
        int width = 0;
        int height = 0;
        int subsampling = 0;
        int colourspace = 0;
        // The size limit comes before the buffer is allocated and keeps it to 8192 x 8192 x 3
        // bytes, about 201 MB.
        if (tjDecompressHeader3(handle, data, bytes.size(), &width, &height, &subsampling,
                                &colourspace) != 0 ||
            width <= 0 || height <= 0 || width > 8192 || height > 8192)
            return false;
        std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
        // A truncated or damaged picture is a warning in TurboJPEG, not an
        // error: it decodes to grey. Either is not a photo to keep.
        return tjDecompress2(handle, data, bytes.size(), pixels.data(), width, 0, height, TJPF_RGB,
                             TJFLAG_STOPONWARNING) == 0;
    }
    // WEBP stands at byte 8, after RIFF and a four-byte length, so that match needs at least 12
    // bytes.
    return starts_with(bytes, "\x89PNG\r\n\x1A\n") || starts_with(bytes, "GIF87a") ||
           starts_with(bytes, "GIF89a") || starts_with(bytes, "BM") ||
           (starts_with(bytes, "RIFF") && starts_with(bytes, "WEBP", 8));
}

}  // namespace kestro
