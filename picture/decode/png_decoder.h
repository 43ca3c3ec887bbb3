#pragma once

#include <cstdint>
#include <span>

#include "picture/image.h"

namespace picture::decode {

bool IsPng(std::span<const std::uint8_t> bytes);

// A PNG of any depth and colour type, interlaced or not, through libspng: 16-bit samples
// reduced to their high byte, palette and grey expanded, alpha composed over white. Of an
// animated PNG only its default image is read, as by every viewer that does not animate. The
// size in its header is checked against the limits before anything is decoded. A bad CRC, a
// chunk cut short, a missing end, pixel data too short or a palette index past the palette
// refuses the picture; pixel data longer than the header needs is read no further. A picture
// far larger than `face` is reduced row by row as it is decoded, to twice the face a side.
bool DecodePng(std::span<const std::uint8_t> bytes, Image& image, FaceSize face = {});

}  // namespace picture::decode
