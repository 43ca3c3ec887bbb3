#pragma once

#include <cstdint>
#include <memory>

namespace picture {

// The canvas's memory picture: white background, BGR pixels, each row padded with zero bytes to
// a multiple of four bytes (so a row is exactly a BMP pixel row). At least 1 x 1 pixel.
class Canvas {
  public:
    Canvas(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Stride() const { return stride_; }
    const std::uint8_t* Row(int y) const { return pixels_.get() + std::size_t(y) * stride_; }
    // For drawing straight into the picture; row y is the caller's to change.
    std::uint8_t* Row(int y) { return pixels_.get() + std::size_t(y) * stride_; }

    // Keeps the old content at the top-left, fills new area white. Sizes below 1 count as 1.
    // Gives false, leaving the canvas as it was, when the memory cannot be had.
    bool Resize(int width, int height);
    // The whole canvas becomes white.
    void Clear();
    // Gives the memory of the whole pages within rows firstRow..endRow-1 back to the system, for
    // a caller done with them (saving a picture that is then dropped). Their pixels are
    // undefined until the canvas is cleared.
    void ReleaseRows(int firstRow, int endRow);
    // The image `id` scaled to width x height at (x, y), clipped at the edges; nothing for an
    // unknown id or a zero size. Mode 1, a plain copy, is the only mode.
    void DrawImage(int id, int x, int y, int width, int height);
    // The same drawing, touching only the rows firstRow..endRow-1: the part of each row is
    // exactly what DrawImage gives there, so disjoint bands can be drawn by different threads.
    void DrawImageInRows(int id, int x, int y, int width, int height, int firstRow, int endRow);

  private:
    struct FreePixels {
        void operator()(std::uint8_t* pixels) const;
    };

    int width_ = 1;
    int height_ = 1;
    int stride_ = 4;
    std::unique_ptr<std::uint8_t[], FreePixels> pixels_;
};

}  // namespace picture
