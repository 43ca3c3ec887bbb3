#pragma once

#include <cstdint>
#include <span>

#include "picture/image.h"

namespace picture::decode {

// A BMP file: the 14-byte file header, then the bitmap.
bool DecodeBmp(std::span<const std::uint8_t> bytes, Image& image);

}  // namespace picture::decode
