#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "picture/image.h"

namespace picture::mosaic {

// The target is kept at most this many pixels a side: enough for the features of a 200 x 200
// grid and for an overlay, at a fixed cost however large the file.
inline constexpr int kTargetSide = 2048;

// Decodes the target (any format the avatars may have, transparency over white) within the
// registry's size limits and memory budget, and reduces it to at most kTargetSide a side.
// False with a one-line `reason` when it is no picture or too large to decode.
bool LoadTarget(std::span<const std::uint8_t> bytes, Image& target, std::string& reason);

// The image reduced by area means so that neither side passes `maxSide` (proportions kept,
// each side at least 1); a smaller image is copied as it is.
Image Reduced(const Image& image, int maxSide);

}  // namespace picture::mosaic
