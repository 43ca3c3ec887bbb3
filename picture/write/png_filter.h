#pragma once

#include <cstddef>
#include <cstdint>

// The two steps that make a canvas row a PNG row, kept apart so the compiler can vectorise them.
namespace picture {

// `pixels` pixels of blue, green, red bytes into red, green, blue.
void BgrToRgb(const std::uint8_t* bgr, std::uint8_t* rgb, std::size_t pixels);

// PNG's Paeth filter of an RGB row against the row above it (zeros above the first row):
// each byte less the one of its left, upper and upper-left neighbours that best predicts it.
void PaethFilter(const std::uint8_t* row, const std::uint8_t* above, std::uint8_t* out,
                 std::size_t bytes);

}  // namespace picture
