#pragma once

#include <cstdint>
#include <span>

#include "picture/image.h"

namespace picture::decode {

// An icon or cursor file: the best entry (largest, then deepest) of its directory, a
// bitmap with its AND mask or a PNG.
bool DecodeIcon(std::span<const std::uint8_t> bytes, Image& image);

}  // namespace picture::decode
