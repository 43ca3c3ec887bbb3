/*
 * Chooses a decoder by the sniffed format and passes bytes, image and face through unchanged.
 * Icons and cursors share one decoder, and so do both PCX kinds.
 */
#include "picture/decode/decode_image.h"

#include "picture/decode/bmp_decoder.h"
#include "picture/decode/gif_decoder.h"
#include "picture/decode/icon_decoder.h"
#include "picture/decode/image_format.h"
#include "picture/decode/jpeg_decoder.h"
#include "picture/decode/pcx_decoder.h"
#include "picture/decode/png_decoder.h"
#include "picture/decode/webp_decoder.h"

namespace picture::decode {

bool DecodeImage(std::span<const std::uint8_t> bytes, Image& image, FaceSize face) {
    // Emptied before the switch so that the kUnknown path, which calls no decoder, still leaves
    // `image` empty when it returns false.
    image = Image{};
    switch (SniffFormat(bytes)) {
        case ImageFormat::kBmp:
            return DecodeBmp(bytes, image, face);
        case ImageFormat::kJpeg:
            return DecodeJpeg(bytes, image, face);
        case ImageFormat::kIcon:
        case ImageFormat::kCursor:
            return DecodeIcon(bytes, image, face);
        case ImageFormat::kGif:
            return DecodeGif(bytes, image, face);
        case ImageFormat::kPcx8:
        case ImageFormat::kPcx1:
            return DecodePcx(bytes, image, face);
        case ImageFormat::kPng:
            return DecodePng(bytes, image, face);
        case ImageFormat::kWebp:
            return DecodeWebp(bytes, image, face);
        // kUnknown leaves the switch and reaches the false return below.
        case ImageFormat::kUnknown:
            break;
    }
    return false;
}

}  // namespace picture::decode
