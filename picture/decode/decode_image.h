#pragma once

#include <cstdint>
#include <span>

#include "picture/image.h"

namespace picture::decode {

// Tells the format by the first bytes (SniffFormat) and decodes the picture into `image`.
// False, with `image` empty, for an unknown start or a picture that fails to decode. With a
// `face`, the picture comes as cheaply as its format allows at a size between the face's
// (or its own, when smaller) and a few times that: scaled in the DCT, by the library's
// rescaler, or reduced row by row as it is decoded, so that a large picture is never held
// whole. Run-length coded bitmaps, icons' bitmaps and animated WebP come whole.
bool DecodeImage(std::span<const std::uint8_t> bytes, Image& image, FaceSize face = {});

}  // namespace picture::decode
