#pragma once

#include <cstdint>
#include <span>

namespace picture::decode {

enum class ImageFormat { kUnknown, kBmp, kJpeg, kIcon, kCursor, kGif, kPcx8, kPcx1 };

// The format told by the first six bytes alone; kUnknown for 5 bytes or fewer.
ImageFormat SniffFormat(std::span<const std::uint8_t> bytes);

}  // namespace picture::decode
