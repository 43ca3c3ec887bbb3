#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "picture/image.h"
#include "picture/mosaic/mosaic_grid.h"

namespace picture::mosaic {

// A shape for faces to fill, drawn in a box of its own proportions.
class FillShape {
  public:
    static FillShape Heart();
    static FillShape Circle();
    static FillShape Star();
    // The dark pixels of a picture, and on a white ground (as a transparent one is decoded)
    // every pixel that is not near white, cropped to them: a light logo on a transparent
    // ground is its opaque pixels. A picture without any gives an empty shape.
    static FillShape FromPicture(const Image& picture);
    // The text drawn in one line with the program's fonts, as FromPicture would take it.
    static FillShape FromText(std::string_view utf8);

    // Width over height of the shape's box.
    double Aspect() const { return aspect_; }
    // Whether the point (u, v) of the box, each 0..1 from the top left, is inside.
    bool Inside(double u, double v) const;
    bool Empty() const;

  private:
    enum class Kind { Heart, Circle, Star, Mask };
    Kind kind_ = Kind::Circle;
    double aspect_ = 1;
    std::shared_ptr<const std::vector<bool>> mask_;  // row by row, maskWidth_ x maskHeight_
    int maskWidth_ = 0, maskHeight_ = 0;
};

// The cells of a grid a shape covers (those whose centres it does).
struct ShapeGrid {
    MosaicGrid grid;
    std::vector<bool> inside;  // for each cell, row by row
    std::size_t insideCells = 0;
};

// The smallest grid of the shape's proportions whose inside cells hold `count` faces; none
// (no cells) when the shape covers too little of its box for any grid to.
ShapeGrid FitShape(const FillShape& shape, std::size_t count);

// Whether more than a tenth of the inside cells lie in no 3 x 3 block of inside cells: strokes
// narrower than 3 cells, whose faces would not read as the shape.
bool HasNarrowStrokes(const ShapeGrid& shape);

}  // namespace picture::mosaic
