#pragma once

#include <cstdint>
#include <span>

#include "picture/image.h"

namespace picture::decode {

// An icon or cursor file: the best entry (largest, then deepest) of its directory, a
// bitmap with its AND mask or a PNG.
// A PNG entry far larger than `face` is reduced as it is decoded.
bool DecodeIcon(std::span<const std::uint8_t> bytes, Image& image, FaceSize face = {});

}  // namespace picture::decode
