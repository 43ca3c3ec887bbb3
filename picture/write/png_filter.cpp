#include "picture/write/png_filter.h"

#include <cstdlib>

namespace picture {
namespace {

constexpr std::size_t kPixelBytes = 3;

}  // namespace

void BgrToRgb(const std::uint8_t* bgr, std::uint8_t* rgb, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels * kPixelBytes; i += kPixelBytes) {
        rgb[i] = bgr[i + 2];
        rgb[i + 1] = bgr[i + 1];
        rgb[i + 2] = bgr[i];
    }
}

void PaethFilter(const std::uint8_t* row, const std::uint8_t* above, std::uint8_t* out,
                 std::size_t bytes) {
    // The first pixel has no left neighbours: the predictor is then the byte above.
    for (std::size_t i = 0; i < kPixelBytes && i < bytes; ++i) {
        out[i] = std::uint8_t(row[i] - above[i]);
    }
    // Every input is an unfiltered byte, so the bytes do not depend on one another and the
    // loop stays free of branches for the vectoriser.
    for (std::size_t i = kPixelBytes; i < bytes; ++i) {
        const int a = row[i - kPixelBytes];
        const int b = above[i];
        const int c = above[i - kPixelBytes];
        const int pa = std::abs(b - c);
        const int pb = std::abs(a - c);
        const int pc = std::abs(a + b - 2 * c);
        const int predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        out[i] = std::uint8_t(row[i] - predicted);
    }
}

}  // namespace picture
