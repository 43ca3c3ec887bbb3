#pragma once

#include <cstdint>
#include <vector>

#include "picture/style/styled_layout.h"

namespace picture {

// How much of each pixel of a face lies inside its shape, anti-aliased, for faces `size`
// pixels square. Made once per size and shape and shared read-only by the drawing threads.
// Only the edge is kept: per row, the pixels left of the fully covered run and their
// coverage; the shapes are symmetric, so the right side and the bottom half are mirrored.
class FaceMask {
  public:
    FaceMask(FaceShape shape, int size);

    // Blends columns left..right-1 of face row `y` (held at `pixels`, the face's column 0, in
    // BGR) with `background` by how little of each pixel the shape covers.
    void Apply(int y, int left, int right, std::uint8_t* pixels, Rgb background) const;
    // The coverage of the pixel at (x, y) of the face, 0 (outside) to 255 (inside).
    std::uint8_t Coverage(int x, int y) const;

  private:
    struct EdgeRow {
        int outside = 0;        // columns 0..outside-1 are wholly outside
        int inside = 0;         // columns inside.. (up to the middle) are wholly inside
        std::size_t first = 0;  // coverage of columns outside..inside-1 starts here
    };
    const EdgeRow& RowAt(int y) const;

    int size_ = 0;
    std::vector<EdgeRow> rows_;  // the top half's rows; empty for a square
    std::vector<std::uint8_t> coverage_;
};

}  // namespace picture
