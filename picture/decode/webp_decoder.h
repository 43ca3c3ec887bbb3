#pragma once

#include <cstdint>
#include <span>

#include "picture/image.h"

namespace picture::decode {

// "RIFF", four bytes of size, "WEBP".
bool IsWebp(std::span<const std::uint8_t> bytes);

// A lossy or lossless WebP through libwebp, alpha composed over white; of an animation, the
// first frame as it appears on the canvas. The size in its headers is checked against the
// limits before anything is decoded; a file shorter than its RIFF header says is refused. A
// still picture larger than `face` is decoded at twice the face's size by libwebp's rescaler.
bool DecodeWebp(std::span<const std::uint8_t> bytes, Image& image, FaceSize face = {});

}  // namespace picture::decode
