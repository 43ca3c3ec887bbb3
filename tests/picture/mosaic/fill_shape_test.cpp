// A picture as a shape for the faces: its dark pixels, or on a white or transparent ground
// whatever stands out from it.

#include "picture/mosaic/fill_shape.h"

#include <gtest/gtest.h>

#include <functional>

#include "picture/mosaic/mosaic_target.h"
#include "tests/picture/test_pictures.h"

namespace picture::mosaic {
namespace {

using testing::Rgb;

// A ring of `ink` (radius 0.25 to 0.45 of the side) on `ground`, `inkAlpha` and `groundAlpha`
// opaque, as a 60 x 60 PNG, or a JPEG when both are opaque and `jpeg` is asked.
std::vector<std::uint8_t> Ring(Rgb ink, Rgb ground, std::uint8_t groundAlpha, bool jpeg = false) {
    const auto inRing = [](int x, int y) {
        const double dx = (x + 0.5) / 60 - 0.5, dy = (y + 0.5) / 60 - 0.5;
        const double r2 = dx * dx + dy * dy;
        return r2 >= 0.25 * 0.25 && r2 <= 0.45 * 0.45;
    };
    const std::function<Rgb(int, int)> colour = [&](int x, int y) {
        return inRing(x, y) ? ink : ground;
    };
    if (jpeg) {
        return testing::EncodeJpeg(60, 60, colour);
    }
    return testing::EncodePng(60, 60, colour, [&](int x, int y) -> std::uint8_t {
        return inRing(x, y) ? 255 : groundAlpha;
    });
}

TEST(FillShape, PicturesDarkOrOpaquePixels) {
    constexpr Rgb kDark{30, 40, 60}, kLight{250, 225, 120}, kWhite{255, 255, 255};
    constexpr Rgb kGrey{200, 200, 200};
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool ring;  // the ring is the shape; else the shape is empty
    };
    const Case cases[] = {
        {"dark on white, as a JPEG", Ring(kDark, kWhite, 255, true), true},
        {"dark on a transparent ground", Ring(kDark, kDark, 0), true},
        {"light on a transparent ground", Ring(kLight, kDark, 0), true},
        {"light on white", Ring(kLight, kWhite, 255), true},
        {"dark on a light grey ground", Ring(kDark, kGrey, 255), true},
        // Neither dark nor on a white ground: nothing to tell the shape by.
        {"light on a light grey ground", Ring(kLight, kGrey, 255), false},
    };
    for (const Case& c : cases) {
        Image picture;
        std::string reason;
        ASSERT_TRUE(LoadTarget(c.bytes, picture, reason)) << c.what;
        const FillShape shape = FillShape::FromPicture(picture);
        ASSERT_EQ(shape.Empty(), !c.ring) << c.what;
        if (!c.ring) {
            continue;
        }
        // Cropped to the ring: its box is the ring's outer square.
        EXPECT_NEAR(shape.Aspect(), 1.0, 0.05) << c.what;
        EXPECT_TRUE(shape.Inside(0.5, 0.05)) << c.what;    // the ring's top
        EXPECT_TRUE(shape.Inside(0.05, 0.5)) << c.what;    // its left
        EXPECT_FALSE(shape.Inside(0.5, 0.5)) << c.what;    // the hole
        EXPECT_FALSE(shape.Inside(0.03, 0.03)) << c.what;  // a corner of the box
    }
}

}  // namespace
}  // namespace picture::mosaic
