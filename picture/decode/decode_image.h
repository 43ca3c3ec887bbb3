#pragma once

#include <cstdint>
#include <span>

#include "picture/image.h"

namespace picture::decode {

// Tells the format by the first bytes (SniffFormat) and decodes the picture into `image`.
// False, with `image` empty, for an unknown start or a picture that fails to decode.
bool DecodeImage(std::span<const std::uint8_t> bytes, Image& image);

}  // namespace picture::decode
