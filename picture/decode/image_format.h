#pragma once

#include <cstdint>
#include <span>

namespace picture::decode {

enum class ImageFormat { kUnknown, kBmp, kJpeg, kIcon, kCursor, kGif, kPcx8, kPcx1, kPng, kWebp };

// The format told by the first bytes alone: six for BMP, JPEG, icons, cursors, GIF and PCX,
// tried in that order; then PNG's eight-byte signature and WebP's twelve-byte RIFF header.
// kUnknown for 5 bytes or fewer.
ImageFormat SniffFormat(std::span<const std::uint8_t> bytes);

}  // namespace picture::decode
