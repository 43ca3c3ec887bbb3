#pragma once

#include <cstdint>
#include <span>

#include "picture/image.h"

namespace picture::decode {

// A baseline or progressive JPEG (YCbCr, grayscale, CMYK or YCCK) into `image`.
// False, with `image` left empty, for anything libjpeg-turbo rejects, a truncated scan,
// a frame over the size limits or a progressive file with too many scans. Decoded at the
// smallest of libjpeg's scales 1/8, 1/4, 1/2 and 1 that is still at least `face` a side, and
// when that is larger than the face, brought to the face plane by plane.
bool DecodeJpeg(std::span<const std::uint8_t> bytes, Image& image, FaceSize face = {});

}  // namespace picture::decode
