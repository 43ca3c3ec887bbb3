#pragma once

#include <array>
#include <cstdint>

namespace picture::mosaic {

// A colour in CIELAB (D65 white), where equal distances look about equally different.
struct Lab {
    float l = 0, a = 0, b = 0;
};

// Linear-light RGB, each channel 0..1.
struct LinearRgb {
    float r = 0, g = 0, b = 0;
};

namespace detail {
// Each sRGB byte in linear light; filled before main.
extern const std::array<float, 256> kSrgbToLinear;
}  // namespace detail

// An sRGB byte in linear light (a table look-up, inline: it runs for every pixel read).
inline float SrgbToLinear(std::uint8_t value) {
    return detail::kSrgbToLinear[value];
}
// Linear light back to an sRGB byte, clamped to 0..255.
std::uint8_t LinearToSrgb(float value);

Lab LinearToLab(const LinearRgb& colour);
// May fall outside 0..1 for colours no screen shows; the caller clamps.
LinearRgb LabToLinear(const Lab& colour);

// The squared CIE76 difference.
inline float LabDistance2(const Lab& x, const Lab& y) {
    const float dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
    return dl * dl + da * da + db * db;
}

}  // namespace picture::mosaic
