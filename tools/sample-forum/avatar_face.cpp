/*
 * Paints a small portrait for a member's colour and picks the image format it is served in.
 * MakePortrait seeds a SplitMix64 generator from the colour alone and draws every feature from it
 * in a fixed order, so one colour always yields the same face. DrawAvatarFace evaluates the smooth
 * background once per pixel, layers shirt, head, face and hair over it through Sample at 2 x 2
 * points per pixel, averages them and adds grain except where all four points fall on the shirt,
 * keeping the chest at the member's colour. AvatarFormatFor hashes the same colour into one of
 * four formats.
 */
#include "tools/sample-forum/avatar_face.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sample_forum {
namespace {

struct Colour {
    double r = 0, g = 0, b = 0;
};

// Unpacks 0xRRGGBB into 0..255 doubles, ignoring the top byte: 0x8A5535 gives (138, 85, 53).
Colour FromRgb(std::uint32_t rgb) {
    return {double((rgb >> 16) & 0xFF), double((rgb >> 8) & 0xFF), double(rgb & 0xFF)};
}

Colour Scaled(Colour c, double factor) {
    return {c.r * factor, c.g * factor, c.b * factor};
}

// Linear blend: t = 0 gives a, t = 1 gives b, and 0.25 moves a quarter of the way.
Colour Mix(Colour a, Colour b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A small deterministic generator (SplitMix64).
class Dice {
  public:
    explicit Dice(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The top 53 bits over 2^53 give a double in [0, 1) with every value exactly representable.
    double Unit() { return double(Next() >> 11) / double(1ull << 53); }
    double Between(double low, double high) { return low + (high - low) * Unit(); }
    // n must be positive; the modulo gives 0..n-1.
    int Below(int n) { return int(Next() % std::uint64_t(n)); }

  private:
    std::uint64_t state_;
};

// HSV to RGB with hue in degrees, saturation and value in 0..1, channels out in 0..255. Worked:
// hue 120, saturation 1, value 1 gives c = 1, h = 2, x = 0, sector 2, so (0, 255, 0).
Colour FromHsv(double hue, double saturation, double value) {
    const double c = value * saturation;
    const double h = std::fmod(hue, 360.0) / 60.0;
    const double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
    const std::array<Colour, 6> sectors = {
        {{c, x, 0}, {x, c, 0}, {0, c, x}, {0, x, c}, {x, 0, c}, {c, 0, x}}};
    // The clamp keeps the sector index within the six entries, for instance when fmod gives a
    // negative remainder for a negative hue.
    const Colour s = sectors[std::size_t(std::clamp(int(h), 0, 5))];
    const double m = value - c;
    return {(s.r + m) * 255, (s.g + m) * 255, (s.b + m) * 255};
}

constexpr std::array<std::uint32_t, 6> kSkins = {0xF3D2B8, 0xE8B894, 0xD19A6E,
                                                 0xB0784F, 0x8A5535, 0xF6DCC8};
constexpr std::array<std::uint32_t, 7> kHairs = {0x1C1512, 0x2E1F16, 0x4A3020, 0x7A4E2A,
                                                 0xC89B58, 0x8C8A88, 0x6A2A1C};

enum class Hair { Short, Long, Bun, Cap, Shaved };

// Everything that makes one member look like themselves.
struct Portrait {
    Colour shirt;
    Colour background;
    Colour skin;
    Colour hair;
    Colour cap;
    Hair hairStyle = Hair::Short;
    bool glasses = false;
    bool jacket = false;
    Colour jacketColour;
    double light = 0;  // where the background's light spot sits, 0..1 across
    std::uint64_t grainSeed = 0;
};

Portrait MakePortrait(std::uint32_t rgb) {
    // The seed depends only on rgb and each draw below consumes the stream in order, so adding,
    // removing or reordering a draw changes every later feature of every member's face.
    Dice dice(0x6D6F7361726Full ^ (std::uint64_t(rgb) * 0x100000001B3ull));
    Portrait p;
    p.shirt = FromRgb(rgb);
    p.background = FromHsv(dice.Between(0, 360), dice.Between(0.15, 0.45), dice.Between(0.6, 0.95));
    p.skin = FromRgb(kSkins[std::size_t(dice.Below(int(kSkins.size())))]);
    p.hair = FromRgb(kHairs[std::size_t(dice.Below(int(kHairs.size())))]);
    p.cap = FromHsv(dice.Between(0, 360), 0.6, 0.7);
    // Five values, one for each Hair enumerator in declaration order.
    p.hairStyle = Hair(dice.Below(5));
    // Glasses for about one member in four, a jacket for about one in three.
    p.glasses = dice.Below(4) == 0;
    p.jacket = dice.Below(3) == 0;
    p.jacketColour = FromHsv(dice.Between(180, 260), 0.25, dice.Between(0.2, 0.45));
    p.light = dice.Between(0.15, 0.85);
    // Drawn last, so the grain gets its own generator without shifting the features.
    p.grainSeed = dice.Next();
    return p;
}

double Square(double v) {
    return v * v;
}

// Inside an ellipse centred at (cx, cy): its value is below 1.
double Ellipse(double u, double v, double cx, double cy, double rx, double ry) {
    // Normalised squared distance: exactly 1 on the rim, above 1 outside; Sample also uses values
    // inside for shading and for the glasses' ring.
    return Square((u - cx) / rx) + Square((v - cy) / ry);
}

// Head and body in picture units (0..1 across and down).
constexpr double kHeadX = 0.5, kHeadY = 0.235, kHeadRx = 0.155, kHeadRy = 0.18;
constexpr double kShoulderTop = 0.41;

// The shirt's top edge: level over the chest, falling away at the shoulders.
double ShirtTop(double u) {
    // Flat for |u - 0.5| up to 0.18, then lower quadratically: at u = 0.9 the excess is 0.22, so
    // the top sits at 0.41 + 3 x 0.0484, about 0.555.
    return kShoulderTop + 3.0 * Square(std::max(0.0, std::fabs(u - 0.5) - 0.18));
}

// The background at one point: lighter above, a soft light spot, darker corners. Smooth, so one
// sample a pixel does.
Colour Background(const Portrait& p, double u, double v) {
    // The brightness factor goes from 1.08 at the top to 0.88 at the bottom.
    Colour c = Scaled(p.background, 1.08 - 0.2 * v);
    const double spot = Square(u - p.light) + Square(v - 0.18);
    // Up to a quarter white at (light, 0.18), fading as exp(-d²/0.02): at distance 0.1 the mix is
    // 0.25 x e^-0.5, about 0.15.
    c = Mix(c, {255, 255, 255}, 0.25 * std::exp(-spot / 0.02));
    // Points farther than about 0.42 from the centre darken: at a corner the excess is 0.32,
    // giving a factor of 0.888.
    return Scaled(c, 1.0 - 0.35 * std::max(0.0, Square(u - 0.5) + Square(v - 0.5) - 0.18));
}

// The colour at one point over the background `c`, and whether grain belongs there (a shirt is
// smooth cloth).
Colour Sample(const Portrait& p, double u, double v, Colour c, bool& grainy) {
    // Layers are painted in order, each overwriting c: long hair, neck, shirt, head with its
    // features, then hair on top; only the shirt clears grainy, and later layers never set it
    // back.
    grainy = true;
    const double du = u - 0.5;
    // Long hair falls behind the shoulders.
    if (p.hairStyle == Hair::Long && std::fabs(du) < 0.2 && v > 0.1 && v < 0.58 &&
        Ellipse(u, v, kHeadX, 0.33, 0.2, 0.27) < 1) {
        c = Scaled(p.hair, 1.0 - 0.15 * v);
    }
    // Neck.
    if (std::fabs(du) < 0.07 && v > 0.33 && v < 0.45) {
        c = Scaled(p.skin, 0.85);
    }
    // Shirt: the member's own colour, even over the chest, shaded towards the arms.
    if (v >= ShirtTop(u)) {
        grainy = false;
        const double side = std::max(0.0, std::fabs(du) - 0.14);
        // side is 0 within 0.14 of the middle, so the chest is exactly the member's colour; at
        // |du| = 0.34, side = 0.2 and the factor is 1 - 0.9 x 0.04 x 4 = 0.856.
        c = Scaled(p.shirt, 1.0 - 0.9 * side * side * 4);
        // A collar just under the neck.
        if (v < kShoulderTop + 0.025 && std::fabs(du) < 0.09) {
            c = Scaled(p.shirt, 0.8);
        }
        // The jacket covers only |du| > 0.15, leaving the middle strip in the member's colour.
        if (p.jacket && std::fabs(du) > 0.15) {
            c = Scaled(p.jacketColour, 1.0 - 0.5 * side);
        }
    }
    // Head, shaded like a ball lit from the upper left.
    const double head = Ellipse(u, v, kHeadX, kHeadY, kHeadRx, kHeadRy);
    if (head < 1) {
        // 1.04 at the head's centre, darker towards the rim where head nears 1 and towards the
        // lower right, where the weighted offset grows.
        const double lit =
            1.04 - 0.18 * head - 0.3 * std::max(0.0, (u - kHeadX) * 0.8 + (v - kHeadY) * 0.4);
        c = Scaled(p.skin, lit);
        // Cheeks.
        const double cheek = std::min(Ellipse(u, v, 0.5 - 0.085, 0.285, 0.035, 0.025),
                                      Ellipse(u, v, 0.5 + 0.085, 0.285, 0.035, 0.025));
        if (cheek < 1) {
            // Blush is strongest at each cheek's centre, at most a quarter of the way towards
            // (230, 120, 120).
            c = Mix(c, {230, 120, 120}, 0.25 * (1 - cheek));
        }
        // Eyes, brows, mouth.
        for (const double side : {-1.0, 1.0}) {
            if (Ellipse(u, v, 0.5 + side * 0.055, 0.235, 0.016, 0.02) < 1) {
                c = {40, 30, 28};
            }
            if (std::fabs(v - (0.19 - 0.004 * std::fabs(u - 0.5 - side * 0.055) * 10)) < 0.008 &&
                std::fabs(u - 0.5 - side * 0.055) < 0.03) {
                c = Scaled(p.hair, 0.9);
            }
            if (p.glasses) {
                const double ring = Ellipse(u, v, 0.5 + side * 0.055, 0.235, 0.038, 0.034);
                // Only the outer band of the lens ellipse is painted, leaving a frame with eye and
                // skin showing inside.
                if (ring > 0.72 && ring < 1.0) {
                    c = {30, 30, 34};
                }
            }
        }
        // An arc of radius 0.055 about (0.5, 0.27), squashed vertically by 1.3; v > 0.3 keeps only
        // its lower part.
        const double smile = std::hypot(u - 0.5, (v - 0.27) * 1.3);
        if (v > 0.3 && std::fabs(smile - 0.055) < 0.008 && std::fabs(du) < 0.045) {
            c = {150, 60, 60};
        }
        if (std::fabs(du) < 0.012 && v > 0.24 && v < 0.28) {
            c = Scaled(c, 0.92);  // the nose's shadow
        }
    }
    // Hair on top of the head, with a fringe.
    const double fringe = 0.15 + 0.015 * std::sin(u * 60);
    // Slightly larger and higher than the head ellipse, so hair rims the head instead of stopping
    // at its outline.
    const bool onTop = Ellipse(u, v, kHeadX, kHeadY - 0.01, kHeadRx + 0.02, kHeadRy + 0.025) < 1;
    switch (p.hairStyle) {
        case Hair::Short:
        case Hair::Long:
            // Hair covers the forehead down to the fringe and, beyond |du| > 0.13 at the sides,
            // down to 0.25.
            if (onTop && (v < fringe || (std::fabs(du) > 0.13 && v < 0.25))) {
                c = Scaled(p.hair, 1.1 - 0.6 * v);
            }
            break;
        case Hair::Bun:
            if ((onTop && v < fringe) || Ellipse(u, v, kHeadX, 0.05, 0.07, 0.05) < 1) {
                c = Scaled(p.hair, 1.1 - 0.6 * v);
            }
            break;
        case Hair::Cap:
            if (onTop && v < 0.14) {
                c = Scaled(p.cap, 1.05 - v);
            } else if (std::fabs(v - 0.14) < 0.015 && u > 0.33 && u < 0.72) {
                c = Scaled(p.cap, 0.7);  // the peak
            }
            break;
        case Hair::Shaved:
            if (onTop && v < 0.12) {
                c = Mix(c, p.hair, 0.5);
            }
            break;
    }
    return c;
}

std::uint8_t Channel(double value) {
    // Rounds, then clamps to 0..255: 255.6 becomes 255 and -2 becomes 0.
    return std::uint8_t(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

AvatarPixels DrawAvatarFace(std::uint32_t rgb, int size) {
    AvatarPixels picture;
    // A non-positive size returns an empty picture without drawing anything.
    if (size <= 0) {
        return picture;
    }
    picture.size = size;
    // Row-major RGB, three bytes a pixel.
    picture.rgb.resize(std::size_t(size) * std::size_t(size) * 3);
    const Portrait p = MakePortrait(rgb);
    Dice grain(p.grainSeed);
    constexpr int kSub = 2;  // 2 x 2 samples a pixel smooth the edges
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // The background is smooth, so it is evaluated once at the pixel centre and shared by
            // the four sub-samples.
            const Colour background = Background(p, (x + 0.5) / size, (y + 0.5) / size);
            Colour sum;
            bool grainy = false;
            for (int sy = 0; sy < kSub; ++sy) {
                for (int sx = 0; sx < kSub; ++sx) {
                    bool here = false;
                    // Sub-sample points sit a quarter and three quarters of the way across and
                    // down the pixel.
                    const Colour c = Sample(p, (x + (sx + 0.5) / kSub) / size,
                                            (y + (sy + 0.5) / kSub) / size, background, here);
                    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                    // A pixel gets grain if any sub-sample asks for it, so only pixels wholly on
                    // the shirt stay smooth.
                    grainy = grainy || here;
                }
            }
            // Photo grain: one value for the three channels, of about 3 levels.
            const double noise = grainy ? (grain.Unit() + grain.Unit() - 1.0) * 7.0 : 0.0;
            std::uint8_t* out =
                &picture.rgb[(std::size_t(y) * std::size_t(size) + std::size_t(x)) * 3];
            // Averages the four samples and adds the same noise to each channel, so the grain
            // carries no tint.
            out[0] = Channel(sum.r / (kSub * kSub) + noise);
            out[1] = Channel(sum.g / (kSub * kSub) + noise);
            out[2] = Channel(sum.b / (kSub * kSub) + noise);
        }
    }
    return picture;
}

AvatarFormat AvatarFormatFor(std::uint32_t rgb) {
    // The product wraps modulo 2^32 and its top eight bits are kept; the thresholds split 0..255
    // into 192 values for JPEG, 32 for PNG, 20 for GIF and 12 for BMP, about 75%, 12.5%, 7.8% and
    // 4.7%.
    const std::uint32_t pick = (rgb * 0xC2B2AE35u) >> 24;  // 0..255, spread over the colours
    if (pick < 192) {
        return AvatarFormat::Jpeg;
    }
    if (pick < 224) {
        return AvatarFormat::Png;
    }
    if (pick < 244) {
        return AvatarFormat::Gif;
    }
    return AvatarFormat::Bmp;
}

}  // namespace sample_forum
