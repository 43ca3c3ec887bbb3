/*
 * Builds a 24-bit BMP file of the canvas: a 54-byte header, 14 bytes of file header and 40 of info
 * header, then the rows bottom first, each padded to a multiple of 4 bytes. The file comes either
 * as spans pointing at the header and the canvas rows, or as one buffer copied from them.
 */
#include "picture/grid/bmp_picture.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace picture {
namespace {

// Little-endian, as every BMP field is.
void PutU16(std::uint8_t* at, std::uint16_t value) {
    at[0] = std::uint8_t(value);
    at[1] = std::uint8_t(value >> 8);
}

void PutU32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = std::uint8_t(value >> (8 * i));
    }
}

std::uint64_t RowBytes(int width) {
    // Rounds 3 bytes a pixel up to a multiple of 4: width 5 gives 15, then 18 & ~3 = 16.
    return (std::uint64_t(width) * 3 + 3) & ~std::uint64_t(3);
}

}  // namespace

CanvasPictureHeader MakeCanvasPictureHeader(int width, int height) {
    const std::uint64_t imageBytes = RowBytes(width) * std::uint64_t(height);
    CanvasPictureHeader header{};
    std::uint8_t* h = header.data();
    h[0] = 'B';
    h[1] = 'M';
    // Whole file length; the pixel data starts right after the header.
    PutU32(h + 2, std::uint32_t(kCanvasPictureHeaderSize + imageBytes));
    PutU32(h + 10, kCanvasPictureHeaderSize);
    // 40 is the size of the info header.
    PutU32(h + 14, 40);
    PutU32(h + 18, std::uint32_t(width));
    // A positive height marks bottom-up rows, which is why rows are written last row first.
    PutU32(h + 22, std::uint32_t(height));
    // One plane, 24 bits a pixel.
    PutU16(h + 26, 1);
    PutU16(h + 28, 24);
    PutU32(h + 34, std::uint32_t(imageBytes));
    return header;  // compression, resolutions and colour counts stay 0
}

std::uint64_t CanvasPictureSize(int width, int height) {
    return kCanvasPictureHeaderSize + RowBytes(width) * std::uint64_t(height);
}

std::vector<std::span<const std::uint8_t>> CanvasPicturePieces(const Canvas& canvas,
                                                               const CanvasPictureHeader& header) {
    std::vector<std::span<const std::uint8_t>> pieces;
    pieces.reserve(std::size_t(canvas.Height()) + 1);
    pieces.emplace_back(header);
    // The canvas's rows are already padded with zero bytes to the BMP row size.
    for (int y = canvas.Height() - 1; y >= 0; --y) {
        pieces.emplace_back(canvas.Row(y), std::size_t(canvas.Stride()));
    }
    return pieces;
}

web::Bytes GetCanvasPicture(const Canvas& canvas) {
    const CanvasPictureHeader header = MakeCanvasPictureHeader(canvas.Width(), canvas.Height());
    web::Bytes picture;
    try {
        // An oversized request can throw length_error as well as bad_alloc; either one gives an
        // empty result.
        picture.resize(CanvasPictureSize(canvas.Width(), canvas.Height()));
    } catch (const std::bad_alloc&) {
        return {};
    } catch (const std::length_error&) {
        return {};
    }
    std::memcpy(picture.data(), header.data(), header.size());
    std::uint8_t* out = picture.data() + header.size();
    // Each canvas row is copied whole, padding included, so `out` advances by the stride.
    for (int y = canvas.Height() - 1; y >= 0; --y, out += canvas.Stride()) {
        std::memcpy(out, canvas.Row(y), std::size_t(canvas.Stride()));
    }
    return picture;
}

}  // namespace picture
