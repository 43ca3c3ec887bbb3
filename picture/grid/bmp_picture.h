#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "picture/canvas.h"
#include "web/text.h"

namespace picture {

inline constexpr std::size_t kCanvasPictureHeaderSize = 54;
using CanvasPictureHeader = std::array<std::uint8_t, kCanvasPictureHeaderSize>;

// The file and info headers of the canvas picture of a width x height canvas (both at least 1).
// Sizes are unsigned 32-bit: the largest canvas, 32627 x 32627, still fits.
CanvasPictureHeader MakeCanvasPictureHeader(int width, int height);
// 54 + row bytes x height: the length of the whole picture file.
std::uint64_t CanvasPictureSize(int width, int height);

// The picture in file order as pieces that point into `header` and the canvas's own rows (bottom
// row first), so it can be written without a second copy. Valid while both stay unchanged.
std::vector<std::span<const std::uint8_t>> CanvasPicturePieces(const Canvas& canvas,
                                                               const CanvasPictureHeader& header);

// The whole canvas as the bytes of a 24-bit BMP file; empty when the memory cannot be had.
web::Bytes GetCanvasPicture(const Canvas& canvas);

}  // namespace picture
