// The target read from a file: any format, transparency over white, a large one reduced.

#include "picture/mosaic/mosaic_target.h"

#include <gtest/gtest.h>

#include "tests/picture/test_pictures.h"

namespace picture::mosaic {
namespace {

using testing::Rgb;

// Each case gives encoded bytes, the expected size and the first pixel's colour, allowing 3 levels
// either way. Fully transparent black must come out white, and half-transparent black mid-grey.
TEST(MosaicTarget, ReadsFormatsAndComposesAlphaOnWhite) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        int width, height;
        Rgb colour;
    };
    const Case cases[] = {
        {"jpeg", testing::SolidJpeg(30, 20, {200, 30, 40}), 30, 20, {200, 30, 40}},
        {"opaque png", testing::SolidPng(1, 1, {10, 20, 30}), 1, 1, {10, 20, 30}},
        {"transparent png", testing::SolidPng(8, 8, {0, 0, 0}, 0), 8, 8, {255, 255, 255}},
        {"half webp", testing::SolidWebp(8, 4, {0, 0, 0}, 128), 8, 4, {127, 127, 127}},
    };
    for (const Case& c : cases) {
        Image target;
        std::string reason;
        // reason is printed on failure, so a refused format shows why.
        ASSERT_TRUE(LoadTarget(c.bytes, target, reason)) << c.what << ": " << reason;
        EXPECT_EQ(target.width, c.width) << c.what;
        EXPECT_EQ(target.height, c.height) << c.what;
        EXPECT_NEAR(target.rgb[0], c.colour.r, 3) << c.what;
        EXPECT_NEAR(target.rgb[1], c.colour.g, 3) << c.what;
        EXPECT_NEAR(target.rgb[2], c.colour.b, 3) << c.what;
    }
}

TEST(MosaicTarget, NoPictureIsRefusedWithAReason) {
    Image target;
    std::string reason;
    const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
    // Both non-picture bytes and empty input are refused, but only the first refusal's reason is
    // checked to be non-empty.
    EXPECT_FALSE(LoadTarget(text, target, reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(LoadTarget({}, target, reason));
}

// At 6000 x 1500, which is 4:1, the long side becomes kTargetSide and the height a quarter of it.
TEST(MosaicTarget, LargeTargetIsReducedKeepingItsProportions) {
    Image target;
    std::string reason;
    ASSERT_TRUE(LoadTarget(testing::SolidJpeg(6000, 1500, {90, 140, 210}), target, reason))
        << reason;
    EXPECT_EQ(target.width, kTargetSide);
    EXPECT_EQ(target.height, kTargetSide / 4);
    // Area means of one colour are that colour.
    EXPECT_NEAR(target.rgb[target.rgb.size() / 2 / 3 * 3], 90, 2);
    EXPECT_NEAR(target.rgb[target.rgb.size() / 2 / 3 * 3 + 2], 210, 2);
}

TEST(MosaicTarget, ReductionAveragesInLinearLight) {
    // Black and white pixels side by side reduce to the grey of half the light, not 128.
    Image stripes{4, 2, {0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255,
                         0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255}};
    // Reducing 4 x 2 to 2 averages each 2 x 2 block of two black and two white pixels. Half the
    // linear light, encoded back to sRGB, is about 188, not the 128 a plain byte average would
    // give.
    const Image reduced = Reduced(stripes, 2);
    ASSERT_EQ(reduced.width, 2);
    ASSERT_EQ(reduced.height, 1);
    EXPECT_NEAR(reduced.rgb[0], 188, 1);
}

}  // namespace
}  // namespace picture::mosaic
