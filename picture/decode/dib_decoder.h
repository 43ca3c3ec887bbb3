#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "picture/image.h"

namespace picture::decode {

// Where a device-independent bitmap sits in its container.
struct DibLayout {
    std::size_t header_offset = 0;              // the info header's position in the bytes
    std::optional<std::uint64_t> pixel_offset;  // a BMP file's; absent: right after the palette
    // An icon or cursor entry: the height counts the colour rows and the AND mask below them.
    bool icon_entry = false;
};

// BITMAPINFOHEADER and its later versions or the OS/2 core header; 1, 4, 8, 16, 24 or
// 32 bits; uncompressed, RLE4, RLE8 or bit fields; top-down or bottom-up. Transparent
// pixels (alpha, the AND mask, rows an RLE stream leaves out) come out white. An uncompressed
// bitmap file far larger than `face` is reduced row by row as it is read.
bool DecodeDib(std::span<const std::uint8_t> bytes, const DibLayout& layout, Image& image,
               FaceSize face = {});

}  // namespace picture::decode
