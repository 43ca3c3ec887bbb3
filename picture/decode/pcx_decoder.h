#pragma once

#include <cstdint>
#include <span>

#include "picture/image.h"

namespace picture::decode {

// A PCX picture of one plane: 8 bits with the 256-colour palette at the end of the file,
// or 1 bit (black and white). Other plane and depth combinations are refused.
// A picture far larger than `face` is reduced line by line as it is decoded.
bool DecodePcx(std::span<const std::uint8_t> bytes, Image& image, FaceSize face = {});

}  // namespace picture::decode
