#pragma once

#include <cstdint>
#include <span>

#include "picture/image.h"

namespace picture::decode {

bool IsPng(std::span<const std::uint8_t> bytes);

// A PNG (as found inside icons), alpha composed over white. The size in its header is
// checked against the limits before anything is decoded.
bool DecodePng(std::span<const std::uint8_t> bytes, Image& image);

}  // namespace picture::decode
