// Every fixture format through LoadImageBytes, checked pixel by pixel against the picture
// that tests/data/images/make_images.py drew.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>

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
                8}),
    [](const ::testing::TestParamInfo<Fixture>& info) {
        std::string name = info.param.file;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                c = '_';
            }
        }
        return name;
    });

TEST(DecodeFixtureTest, RefusesAOneBitPcxOfAnotherVersion) {
    // Pillow writes version 2; only 0A 03 01 01 starts a 1-bit PCX.
    EXPECT_EQ(LoadImageBytes(testing::ReadImageFixture("pcx1_version2_pil.pcx")), 0);
}

}  // namespace
}  // namespace picture
