#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "picture/style/styled_layout.h"

namespace cli {

// Where a member's cell lies in the picture, counted from 0.
struct CellPlace {
    long long row = 0;
    long long column = 0;
    friend bool operator==(const CellPlace&, const CellPlace&) = default;
};

// One of the cells a face takes in a mosaic whose faces repeat.
struct FaceCell {
    CellPlace cell;
    picture::PixelRect face;
};

// Where a member ended up in the picture.
struct MemberPlace {
    std::optional<CellPlace> cell;           // none: left out
    std::optional<picture::PixelRect> face;  // in pixels of the picture; none: left out
    std::optional<std::string> caption;      // the name as drawn; none: no names are drawn
    // A mosaic with --repeat: every cell the face takes, the one above first; none otherwise.
    std::optional<std::vector<FaceCell>> cells;
};

// The picture's size and every member's place in it.
struct PicturePlaces {
    int width = 0;
    int height = 0;
    std::vector<MemberPlace> members;
};

// The places the plain grid gives `count` cells, `perRowText` to a row of cells `sizeText`
// square, exactly as the picture draws them; a face is its whole cell.
PicturePlaces PlainPlaces(std::string_view perRowText, std::string_view sizeText,
                          std::size_t count);

// The places of `count` members in the styled layout; `names`: the captions were drawn.
PicturePlaces StyledPlaces(const picture::StyledLayout& layout, std::size_t count, bool names);

// The place as JSON members: "row", "column", "face" ({"x", "y", "width", "height"}) and
// "caption", each null where the place has none; with cells, "cells" too: a list of
// {"row", "column", "x", "y", "width", "height"}.
std::string PlaceJson(const MemberPlace& place);

}  // namespace cli
