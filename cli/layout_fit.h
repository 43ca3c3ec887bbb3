#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "picture/write/picture_writer.h"

namespace cli {

// Whether a layout of K avatars to a row, S pixels square, fits in a picture: the canvas takes at
// most 32627 pixels a side, and the terminal front end refuses what it would cut off rather than
// write a picture that silently lacks avatars. Each check gives an empty text when it fits, else
// a one-line reason that says what would fit.

// K x S wider than the widest picture.
std::string WidthRefusal(std::int64_t perRow, std::int64_t size);

// `count` avatars making more rows of S than the tallest picture holds.
std::string HeightRefusal(std::size_t count, std::int64_t perRow, std::int64_t size);

// `count` avatars making a picture larger than `format` holds (WebP: 16383 a side).
std::string FormatRefusal(picture::PictureFormat format, std::size_t count, std::int64_t perRow,
                          std::int64_t size);

}  // namespace cli
