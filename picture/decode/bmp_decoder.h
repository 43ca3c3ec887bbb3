#pragma once

#include <cstdint>
#include <span>

#include "picture/image.h"

namespace picture::decode {

// A BMP file: the 14-byte file header, then the bitmap; one far larger than `face` is reduced
// row by row as it is read (RLE ones are decoded whole).
bool DecodeBmp(std::span<const std::uint8_t> bytes, Image& image, FaceSize face = {});

}  // namespace picture::decode
