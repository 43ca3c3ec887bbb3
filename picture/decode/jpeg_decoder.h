#pragma once

#include <cstdint>
#include <span>

#include "picture/image.h"

namespace picture::decode {

// A baseline or progressive JPEG (YCbCr, grayscale, CMYK or YCCK) into `image`.
// False, with `image` left empty, for anything libjpeg-turbo rejects, a truncated scan,
// a frame over the size limits or a progressive file with too many scans. Decoded at the
// smallest of libjpeg's scales (eighths) that is still at least `face` a side.
bool DecodeJpeg(std::span<const std::uint8_t> bytes, Image& image, FaceSize face = {});

}  // namespace picture::decode
