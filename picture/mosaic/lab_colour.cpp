/*
 * Converts colours between sRGB bytes, linear light and CIELAB. Decoding a byte is a 256-entry
 * table filled during static initialisation; encoding clamps to 0..1 and looks up one of 16385
 * evenly spaced linear steps, so no pow runs per pixel. Lab goes through XYZ, with X and Z divided
 * by the white point so that white comes out as L 100, a 0, b 0.
 */
#include "picture/mosaic/lab_colour.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace picture::mosaic {
namespace {

// Fine enough that every byte comes back from its own linear value.
constexpr int kEncodeSteps = 16384;

// Built once, on the first call to LinearToSrgb, as a function-local static, whose construction
// C++ makes thread-safe.
struct Tables {
    std::array<std::uint8_t, kEncodeSteps + 1> encode{};

    Tables() {
        for (int i = 0; i <= kEncodeSteps; ++i) {
            const double linear = double(i) / kEncodeSteps;
            const double s =
                linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
            // Rounds to the nearest byte; the clamp only catches float error at the ends, e.g.
            // linear 1.0 gives 1.055 - 0.055 = 1.0, byte 255.
            encode[i] = std::uint8_t(std::clamp(std::lround(s * 255), 0L, 255L));
        }
    }
};

const Tables& TheTables() {
    static const Tables tables;
    return tables;
}

constexpr float kWhiteX = 0.95047f, kWhiteZ = 1.08883f;
constexpr float kDelta = 6.0f / 29.0f;

// A cube root above (6/29)^3 and a straight line below it, which keeps the slope finite near
// black; both give 6/29 at the threshold, so the curve is continuous.
float Forward(float t) {
    return t > kDelta * kDelta * kDelta ? std::cbrt(t) : t / (3 * kDelta * kDelta) + 4.0f / 29.0f;
}

float Backward(float t) {
    return t > kDelta ? t * t * t : 3 * kDelta * kDelta * (t - 4.0f / 29.0f);
}

}  // namespace

namespace detail {
const std::array<float, 256> kSrgbToLinear = [] {
    std::array<float, 256> table{};
    for (int v = 0; v < 256; ++v) {
        const double s = v / 255.0;
        table[std::size_t(v)] =
            float(s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4));
    }
    return table;
}();
}  // namespace detail

std::uint8_t LinearToSrgb(float value) {
    // Adding 0.5 before truncation picks the nearest step: value 1 gives 16384.5, index 16384, the
    // last entry.
    const float step = std::clamp(value, 0.0f, 1.0f) * kEncodeSteps + 0.5f;
    return TheTables().encode[std::size_t(step)];
}

Lab LinearToLab(const LinearRgb& c) {
    const float x = (0.4124564f * c.r + 0.3575761f * c.g + 0.1804375f * c.b) / kWhiteX;
    const float y = 0.2126729f * c.r + 0.7151522f * c.g + 0.0721750f * c.b;
    const float z = (0.0193339f * c.r + 0.1191920f * c.g + 0.9503041f * c.b) / kWhiteZ;
    const float fx = Forward(x), fy = Forward(y), fz = Forward(z);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

LinearRgb LabToLinear(const Lab& c) {
    const float fy = (c.l + 16) / 116;
    const float x = Backward(fy + c.a / 500) * kWhiteX;
    const float y = Backward(fy);
    const float z = Backward(fy - c.b / 200) * kWhiteZ;
    return {3.2404542f * x - 1.5371385f * y - 0.4985314f * z,
            -0.9692660f * x + 1.8760108f * y + 0.0415560f * z,
            0.0556434f * x - 0.2040259f * y + 1.0572252f * z};
}

}  // namespace picture::mosaic
