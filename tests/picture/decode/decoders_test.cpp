// Every fixture format through LoadImageBytes, checked pixel by pixel against the picture
// that tests/data/images/make_images.py drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "picture/image_registry.h"
#include "tests/picture/decode/fixture_files.h"

namespace picture {
namespace {

using Rgb = std::array<int, 3>;

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0},
    kWhite{255, 255, 255}, kYellow{255, 255, 0};
constexpr Rgb kColours[] = {kRed, kGreen, kBlue, kBlack, kWhite, kYellow};

// 5 x 3, pixel (x, y) = kColours[(x - y) mod 6].
Rgb Pattern(int x, int y) {
    return kColours[((x - y) % 6 + 6) % 6];
}
Rgb Checker(int x, int y) {
    return (x + y) % 2 ? kWhite : kBlack;
}
// 16 x 16: red, green over blue, white.
Rgb Quadrants(int x, int y) {
    static constexpr Rgb kQuadrant[] = {kRed, kGreen, kBlue, kWhite};
    return kQuadrant[(y / 8) * 2 + x / 8];
}

struct Fixture {
    const char* file;
    int width;
    int height;
    std::function<Rgb(int, int)> expected;
    int tolerance = 0;  // per channel; JPEG is lossy
};

std::ostream& operator<<(std::ostream& out, const Fixture& f) {
    return out << f.file;
}

class DecodeFixtureTest : public ::testing::TestWithParam<Fixture> {};

TEST_P(DecodeFixtureTest, DecodesToTheDrawnPicture) {
    const Fixture& f = GetParam();
    const auto bytes = testing::ReadImageFixture(f.file);
    ASSERT_FALSE(bytes.empty()) << "missing fixture";
    const int id = LoadImageBytes(bytes);
    ASSERT_NE(id, 0);
    const auto image = FindImage(id);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, f.width);
    ASSERT_EQ(image->height, f.height);
    ASSERT_EQ(image->rgb.size(), static_cast<std::size_t>(f.width) * f.height * 3);
    int wrong = 0;
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            // JPEG blurs the quadrant edges: judge its pixels away from them.
            if (f.tolerance > 0 && (x % 8 == 0 || x % 8 == 7 || y % 8 == 0 || y % 8 == 7)) {
                continue;
            }
            const Rgb want = f.expected(x, y);
            const std::uint8_t* got = &image->rgb[(static_cast<std::size_t>(y) * f.width + x) * 3];
            for (int c = 0; c < 3; ++c) {
                if (std::abs(got[c] - want[c]) > f.tolerance && ++wrong <= 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": "
                                  << int{got[c]} << ", expected " << want[c];
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    UnloadImage(id);
}

// Pixel (0, 0) clear, (1, 0) at 128 of 255, the rest opaque; composed over white.
std::function<Rgb(int, int)> WithAlpha(std::function<Rgb(int, int)> picture) {
    return [picture](int x, int y) {
        const int alpha = x == 0 && y == 0 ? 0 : x == 1 && y == 0 ? 128 : 255;
        Rgb rgb = picture(x, y);
        for (int& c : rgb) {
            c = (c * alpha + 255 * (255 - alpha) + 127) / 255;
        }
        return rgb;
    };
}

// Where the picture shows `clear`, white.
std::function<Rgb(int, int)> Clear(std::function<Rgb(int, int)> picture, Rgb clear) {
    return [picture, clear](int x, int y) {
        const Rgb rgb = picture(x, y);
        return rgb == clear ? kWhite : rgb;
    };
}

// The grey fixtures of make_png_webp.py: i = x + 5 y; i % 2^depth below 8 bits, else i * 17.
std::function<Rgb(int, int)> GreyRamp(int depth) {
    return [depth](int x, int y) {
        const int i = x + 5 * y;
        const int levels = 1 << depth;
        const int v = depth < 8 ? i % levels * 255 / (levels - 1) : i * 17;
        return Rgb{v, v, v};
    };
}

// The pattern drawn with the first `count` colours only.
std::function<Rgb(int, int)> PatternOf(int count) {
    return [count](int x, int y) { return kColours[((x - y) % 6 + 6) % 6 % count]; };
}

// The pattern with some pixels replaced.
std::function<Rgb(int, int)> PatternExcept(
    std::vector<std::pair<std::pair<int, int>, Rgb>> changed) {
    return [changed](int x, int y) {
        for (const auto& [at, colour] : changed) {
            if (at == std::pair{x, y}) {
                return colour;
            }
        }
        return Pattern(x, y);
    };
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DecodeFixtureTest,
    ::testing::Values(
        Fixture{"bmp24_pil.bmp", 5, 3, Pattern}, Fixture{"bmp8_pil.bmp", 5, 3, Pattern},
        Fixture{"bmp4.bmp", 5, 3, Pattern}, Fixture{"bmp1_pil.bmp", 5, 3, Checker},
        Fixture{"bmp8_rle.bmp", 5, 3, Pattern}, Fixture{"bmp8_rle_magick.bmp", 5, 3, Pattern},
        Fixture{"bmp4_rle.bmp", 5, 3, Pattern}, Fixture{"bmp24_topdown.bmp", 5, 3, Pattern},
        Fixture{"bmp16_555.bmp", 5, 3, Pattern}, Fixture{"bmp16_565.bmp", 5, 3, Pattern},
        Fixture{"bmp8_os2.bmp", 5, 3, Pattern},
        // Alpha over white: (0, 0) clear, (1, 0) green at half opacity.
        Fixture{"bmp32_v5_alpha.bmp", 5, 3,
                PatternExcept({{{0, 0}, kWhite}, {{1, 0}, Rgb{127, 255, 127}}})},
        // The 32-bit entry wins over the 8-bit one of the same size; its (2, 1) is clear.
        Fixture{"icon_bmp.ico", 5, 3, PatternExcept({{{2, 1}, kWhite}})},
        // The AND mask clears (4, 2).
        Fixture{"cursor.cur", 5, 3, PatternExcept({{{4, 2}, kWhite}})},
        Fixture{"icon_png.ico", 16, 16,
                [](int x, int y) { return x < 8 && y < 8 ? kWhite : Quadrants(x, y); }},
        // Colour 3 (black) is the transparent one.
        Fixture{"gif_pil.gif", 5, 3,
                [](int x, int y) { return Pattern(x, y) == kBlack ? kWhite : Pattern(x, y); }},
        Fixture{"gif_local_map.gif", 5, 3, Pattern},
        // An interlaced 5 x 3 frame at (2, 1) of an 8 x 6 screen; the rest is white.
        Fixture{"gif_frame_interlaced.gif", 8, 6,
                [](int x, int y) {
                    return x >= 2 && x < 7 && y >= 1 && y < 4 ? Pattern(x - 2, y - 1) : kWhite;
                }},
        Fixture{"pcx8_pil.pcx", 5, 3, Pattern}, Fixture{"pcx1.pcx", 5, 3, Checker},
        Fixture{"jpeg_baseline.jpg", 16, 16, Quadrants, 8},
        Fixture{"jpeg_progressive.jpg", 16, 16, Quadrants, 8},
        Fixture{"jpeg_420.jpg", 16, 16, Quadrants, 24},
        Fixture{"jpeg_cmyk.jpg", 16, 16, Quadrants, 8},
        Fixture{"jpeg_gray.jpg", 16, 16,
                [](int x, int y) {
                    static constexpr int kLuma[] = {76, 150, 29, 255};
                    const int v = kLuma[(y / 8) * 2 + x / 8];
                    return Rgb{v, v, v};
                },
                8},
        // PNG: every colour type and depth; 16-bit samples reduced to 8, alpha over white.
        Fixture{"png_rgb8_pil.png", 5, 3, Pattern}, Fixture{"png_palette8_pil.png", 5, 3, Pattern},
        Fixture{"png_rgba8_pil.png", 5, 3, WithAlpha(Pattern)},
        Fixture{"png_grey1.png", 5, 3, GreyRamp(1)}, Fixture{"png_grey2.png", 5, 3, GreyRamp(2)},
        Fixture{"png_grey4.png", 5, 3, GreyRamp(4)}, Fixture{"png_grey8.png", 5, 3, GreyRamp(8)},
        Fixture{"png_grey16.png", 5, 3, GreyRamp(16)}, Fixture{"png_rgb16.png", 5, 3, Pattern},
        Fixture{"png_palette1.png", 5, 3, PatternOf(2)},
        Fixture{"png_palette2.png", 5, 3, PatternOf(4)},
        Fixture{"png_palette4.png", 5, 3, PatternOf(6)},
        Fixture{"png_grey_alpha8.png", 5, 3, WithAlpha(GreyRamp(8))},
        Fixture{"png_grey_alpha16.png", 5, 3, WithAlpha(GreyRamp(16))},
        Fixture{"png_rgba16.png", 5, 3, WithAlpha(Pattern)},
        // tRNS: grey 0 and black clear; of the palette, green at half and black clear.
        Fixture{"png_grey8_trns.png", 5, 3, Clear(GreyRamp(8), kBlack)},
        Fixture{"png_rgb8_trns.png", 5, 3, Clear(Pattern, kBlack)},
        Fixture{"png_palette8_trns.png", 5, 3,
                [](int x, int y) {
                    const Rgb rgb = Clear(Pattern, kBlack)(x, y);
                    return rgb == kGreen ? Rgb{127, 255, 127} : rgb;
                }},
        Fixture{"png_adam7_rgb8.png", 11, 9, Pattern},
        Fixture{"png_adam7_palette2.png", 11, 9, PatternOf(4)},
        Fixture{"png_adam7_rgba16.png", 11, 9, WithAlpha(Pattern)},
        // An animated PNG gives its default image; its next frame is blue.
        Fixture{"png_apng.png", 5, 3, Pattern},
        Fixture{"webp_lossless.webp", 5, 3, Pattern},
        Fixture{"webp_lossless_alpha.webp", 5, 3, WithAlpha(Pattern)},
        Fixture{"webp_lossy.webp", 16, 16, Quadrants, 8},
        Fixture{"webp_lossy_alpha.webp", 16, 16,
                [](int x, int y) { return x < 8 && y < 8 ? kWhite : Quadrants(x, y); }, 8},
        // An animation gives its first frame; the second is blue. The pattern of the offset
        // one is a 5 x 3 frame at (2, 2) of an 8 x 6 canvas.
        Fixture{"webp_animated_pil.webp", 5, 3, Pattern},
        Fixture{"webp_animated_offset.webp", 8, 6,
                [](int x, int y) {
                    return x >= 2 && x < 7 && y >= 2 && y < 5 ? Pattern(x - 2, y - 2) : kWhite;
                }}),
    [](const ::testing::TestParamInfo<Fixture>& info) {
        std::string name = info.param.file;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                c = '_';
            }
        }
        return name;
    });

std::size_t Find(const std::vector<std::uint8_t>& bytes, std::string_view tag, std::size_t from) {
    return std::search(bytes.begin() + from, bytes.end(), tag.begin(), tag.end()) - bytes.begin();
}

// The fixture with bytes [from, to) repeated `times` times more.
std::vector<std::uint8_t> Repeated(const std::vector<std::uint8_t>& bytes, std::size_t from,
                                   std::size_t to, int times) {
    std::vector<std::uint8_t> out(bytes.begin(), bytes.begin() + to);
    for (int i = 0; i < times; ++i) {
        out.insert(out.end(), bytes.begin() + from, bytes.begin() + to);
    }
    out.insert(out.end(), bytes.begin() + to, bytes.end());
    return out;
}

void ExpectSamePicture(std::span<const std::uint8_t> bytes, const std::string& fixture) {
    const int id = LoadImageBytes(bytes);
    const int expected_id = LoadImageBytes(testing::ReadImageFixture(fixture));
    ASSERT_NE(id, 0);
    ASSERT_NE(expected_id, 0);
    EXPECT_EQ(FindImage(id)->rgb, FindImage(expected_id)->rgb);
    UnloadImage(id);
    UnloadImage(expected_id);
}

// Only the first frame of an animation is ever read: 10,000 frames after it change nothing.
TEST(DecodeFixtureTest, AnimationsOfTenThousandFramesGiveTheFirst) {
    // Of the APNG, its second frame (fcTL and fdAT, up to the IEND chunk) again and again.
    const auto apng = testing::ReadImageFixture("png_apng.png");
    const std::size_t second_frame = Find(apng, "fcTL", Find(apng, "fcTL", 0) + 4) - 4;
    const std::size_t end = Find(apng, "IEND", 0) - 4;
    ASSERT_LT(second_frame, end);
    ExpectSamePicture(Repeated(apng, second_frame, end, 9'998), "png_apng.png");

    // Of the WebP animation, its last frame, with the RIFF size made to match.
    const auto webp = testing::ReadImageFixture("webp_animated_offset.webp");
    const std::size_t last_frame = Find(webp, "ANMF", Find(webp, "ANMF", 0) + 4);
    ASSERT_LT(last_frame, webp.size());
    auto many = Repeated(webp, last_frame, webp.size(), 9'998);
    const std::uint32_t riff_size = static_cast<std::uint32_t>(many.size() - 8);
    for (int i = 0; i < 4; ++i) {
        many[4 + i] = static_cast<std::uint8_t>(riff_size >> (8 * i));
    }
    ExpectSamePicture(many, "webp_animated_offset.webp");
}

TEST(DecodeFixtureTest, RefusesAOneBitPcxOfAnotherVersion) {
    // Pillow writes version 2; only 0A 03 01 01 starts a 1-bit PCX.
    EXPECT_EQ(LoadImageBytes(testing::ReadImageFixture("pcx1_version2_pil.pcx")), 0);
}

}  // namespace
}  // namespace picture
