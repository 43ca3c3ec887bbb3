#include "picture/decode/image_format.h"

#include <cstring>

#include "picture/decode/png_decoder.h"
#include "picture/decode/webp_decoder.h"

namespace picture::decode {

ImageFormat SniffFormat(std::span<const std::uint8_t> bytes) {
    if (bytes.size() <= 5) {
        return ImageFormat::kUnknown;
    }
    const std::uint8_t* b = bytes.data();
    const unsigned count = b[4] | (b[5] << 8);
    // The order matters: the tests overlap only in theory, but it is the documented order.
    if (b[0] == 'B' && b[1] == 'M') {
        return ImageFormat::kBmp;
    }
    if (b[0] == 0xFF && b[1] == 0xD8) {
        return ImageFormat::kJpeg;
    }
    if (b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == 0 && count > 0) {
        return ImageFormat::kIcon;
    }
    if (b[0] == 0 && b[1] == 0 && b[2] == 2 && b[3] == 0 && count > 0) {
        return ImageFormat::kCursor;
    }
    if (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0) {
        return ImageFormat::kGif;
    }
    if (b[0] == 0x0A && b[1] <= 5 && b[2] == 1 && b[3] == 8) {
        return ImageFormat::kPcx8;
    }
    if (b[0] == 0x0A && b[1] == 3 && b[2] == 1 && b[3] == 1) {
        return ImageFormat::kPcx1;
    }
    // Newer formats only after the six older ones, whose order stays as it always was.
    if (IsPng(bytes)) {
        return ImageFormat::kPng;
    }
    if (IsWebp(bytes)) {
        return ImageFormat::kWebp;
    }
    return ImageFormat::kUnknown;
}

}  // namespace picture::decode
