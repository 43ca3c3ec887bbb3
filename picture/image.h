#pragma once

#include <cstdint>
#include <vector>

namespace picture {

// A decoded picture: 8-bit RGB, rows top to bottom, no padding. Transparent pixels are
// composed over white when decoded.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // width * height * 3
};

}  // namespace picture
