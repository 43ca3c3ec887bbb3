#pragma once

#include <cstdint>
#include <span>

#include "picture/image.h"

namespace picture::decode {

// The first frame of a GIF, on its logical screen: outside the frame and at the
// transparent colour the picture is white. False for a frame outside the screen, a pixel
// index past the colour map, no colour map at all, or a file giflib rejects. A screen far
// larger than `face` is reduced row by row as it is decoded, to twice the face a side.
bool DecodeGif(std::span<const std::uint8_t> bytes, Image& image, FaceSize face = {});

}  // namespace picture::decode
