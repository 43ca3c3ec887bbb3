/*
 * Tests the picture canvas, a grid of three-byte pixels stored blue, green, red, each row padded
 * to a multiple of four bytes and starting white. Pictures come from JPEGs encoded in the test and
 * registered through LoadImageBytes, whose id DrawImage and DrawImageInRows take and UnloadImage
 * gives back. The checks cover sizing and padding, resizing that keeps the top-left, a resize
 * denied memory, clipping of cells hanging off the canvas, averaging on downscale, exact solid
 * colours at any scale, and banded or clipped drawing matching a whole cell.
 */
#include "picture/canvas.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "picture/image_registry.h"
#include "tests/picture/test_pictures.h"

namespace picture {
namespace {

using testing::Rgb;

constexpr Rgb kRed{220, 20, 30};
constexpr Rgb kWhite{255, 255, 255};

// Row(y) points at the start of row y; its bytes run blue, green, red, so they are read back in
// reverse.
Rgb PixelAt(const Canvas& canvas, int x, int y) {
    const std::uint8_t* p = canvas.Row(y) + std::size_t(x) * 3;
    return {p[2], p[1], p[0]};
}

// Within a JPEG step or two of the colour.
::testing::AssertionResult Near(Rgb actual, Rgb expected, int tolerance = 3) {
    if (std::abs(actual.r - expected.r) <= tolerance &&
        std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << int(actual.r) << "," << int(actual.g) << ","
                                         << int(actual.b) << ") is not near (" << int(expected.r)
                                         << "," << int(expected.g) << "," << int(expected.b) << ")";
}

// Counts the pixels of the rectangle (clipped to the canvas) that are near `colour`.
int CountNear(const Canvas& canvas, std::int64_t x0, std::int64_t y0, std::int64_t x1,
              std::int64_t y1, Rgb colour, int tolerance = 3) {
    // The bounds are 64-bit and clipped to the canvas before narrowing to int, so a cell like
    // FarOutside, whose right edge passes the int range, still gives a valid empty range.
    int count = 0;
    for (int y = int(std::max<std::int64_t>(y0, 0));
         y < std::min<std::int64_t>(y1, canvas.Height()); ++y) {
        for (int x = int(std::max<std::int64_t>(x0, 0));
             x < std::min<std::int64_t>(x1, canvas.Width()); ++x) {
            count += Near(PixelAt(canvas, x, y), colour, tolerance) ? 1 : 0;
        }
    }
    return count;
}

// Checks the bytes from width*3 up to Stride on every row; a 333-pixel row has one such byte,
// index 999.
bool PaddingIsZero(const Canvas& canvas) {
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int i = canvas.Width() * 3; i < canvas.Stride(); ++i) {
            if (canvas.Row(y)[i] != 0) {
                return false;
            }
        }
    }
    return true;
}

// Runs in a child process, so the address-space limit binds nothing else.
[[noreturn]] void ResizeUnderAMemoryLimit(int red) {
    // Paints the top-left 5x5 red first, so a resize that failed but still touched the pixels is
    // caught.
    Canvas canvas(10, 10);
    canvas.DrawImage(red, 0, 0, 5, 5);
    // 512 MiB cannot hold a 32627x32627 canvas: 32627*3 = 97881 bytes padded to 97884, times 32627
    // rows, is about 3.2 GB.
    const rlimit limit{512u << 20, 512u << 20};
    setrlimit(RLIMIT_AS, &limit);
    const bool resized = canvas.Resize(32627, 32627);
    const bool intact = canvas.Width() == 10 && canvas.Height() == 10 &&
                        CountNear(canvas, 0, 0, 5, 5, kRed) == 25 &&
                        CountNear(canvas, 5, 0, 10, 10, kWhite) == 50;
    // Exit 0 only if Resize reported failure and the size, the red corner and the white right half
    // are all unchanged.
    std::exit(!resized && intact ? 0 : 1);
}

class CanvasTest : public ::testing::Test {
  protected:
    // Both pictures are loaded once for the whole suite; each test asserts its id is not 0 before
    // drawing.
    static void SetUpTestSuite() {
        red_ = LoadImageBytes(testing::SolidJpeg(16, 16, kRed));
        // The gradient gives neighbouring pixels different colours, so any shift between two
        // drawings shows in the bytes.
        gradient_ = LoadImageBytes(testing::EncodeJpeg(37, 23, [](int x, int y) {
            return Rgb{std::uint8_t(x * 6), std::uint8_t(y * 10), std::uint8_t(x * y)};
        }));
    }
    static void TearDownTestSuite() {
        UnloadImage(red_);
        UnloadImage(gradient_);
    }
    static inline int red_ = 0;
    static inline int gradient_ = 0;
};

// 333*3 = 999 bytes pad to a stride of 1000; 666 is 333*2 pixels.
TEST_F(CanvasTest, StartsWhiteWithZeroPaddingAndAtLeastOnePixel) {
    Canvas canvas(333, 2);
    EXPECT_EQ(canvas.Stride(), 1000);
    EXPECT_EQ(CountNear(canvas, 0, 0, 333, 2, kWhite), 666);
    EXPECT_TRUE(PaddingIsZero(canvas));

    // Non-positive sizes clamp to one pixel, whose three bytes pad to a stride of 4.
    Canvas empty(0, -5);
    EXPECT_EQ(empty.Width(), 1);
    EXPECT_EQ(empty.Height(), 1);
    EXPECT_EQ(empty.Stride(), 4);
    EXPECT_TRUE(Near(PixelAt(empty, 0, 0), kWhite, 0));
    EXPECT_TRUE(PaddingIsZero(empty));
}

TEST_F(CanvasTest, ResizeKeepsTheTopLeftAndWhitensNewArea) {
    ASSERT_NE(red_, 0);
    Canvas canvas(20, 20);
    canvas.DrawImage(red_, 0, 0, 20, 20);
    // From 20x20 to 30x10 the red 20x10 stays (200 pixels) and the new 10x10 strip is white.
    ASSERT_TRUE(canvas.Resize(30, 10));  // wider, shorter
    EXPECT_EQ(CountNear(canvas, 0, 0, 20, 10, kRed), 200);
    EXPECT_EQ(CountNear(canvas, 20, 0, 30, 10, kWhite), 100);
    ASSERT_TRUE(canvas.Resize(31, 25));  // the rows cut off come back white
    EXPECT_EQ(CountNear(canvas, 0, 0, 20, 10, kRed), 200);
    // Rows 10 to 24 across all 31 columns make 465 pixels; columns 20 to 30 of the top ten rows
    // make 110.
    EXPECT_EQ(CountNear(canvas, 0, 10, 31, 25, kWhite), 31 * 15);
    EXPECT_EQ(CountNear(canvas, 20, 0, 31, 10, kWhite), 110);
    EXPECT_TRUE(PaddingIsZero(canvas));

    canvas.Clear();
    EXPECT_EQ(CountNear(canvas, 0, 0, 31, 25, kWhite), 31 * 25);
}

TEST_F(CanvasTest, ResizeThatCannotGetItsMemoryLeavesTheCanvasAsItWas) {
    ASSERT_NE(red_, 0);
#ifdef MOSARO_SANITIZED
    GTEST_SKIP() << "an address-space limit cannot bind a sanitizer's allocator";
#endif
    // EXPECT_EXIT runs the body in a child process, whose exit code carries the verdict.
    EXPECT_EXIT(ResizeUnderAMemoryLimit(red_), ::testing::ExitedWithCode(0), "");
}

struct DrawCase {
    const char* name;
    int x, y, width, height;
};

void PrintTo(const DrawCase& c, std::ostream* os) {
    *os << c.name;
}

// Derives from CanvasTest to share its loaded red picture.
class CanvasDrawTest : public CanvasTest, public ::testing::WithParamInterface<DrawCase> {};

// Whatever part of the cell lies on the canvas is red, everything else stays white.
TEST_P(CanvasDrawTest, FillsExactlyTheVisiblePartOfTheCell) {
    ASSERT_NE(red_, 0);
    const DrawCase& c = GetParam();
    Canvas canvas(50, 40);
    canvas.DrawImage(red_, c.x, c.y, c.width, c.height);
    const std::int64_t right = std::int64_t(c.x) + c.width, bottom = std::int64_t(c.y) + c.height;
    const int visible = CountNear(canvas, c.x, c.y, right, bottom, kRed);
    // Visible area with each side held at zero: PastTheRightBottom at 45,35 with 30x30 keeps 5x5 =
    // 25; NegativeHeight gives min(-4,40) - 0 = -4, held to 0.
    const std::int64_t area =
        std::max<std::int64_t>(std::min<std::int64_t>(right, 50) - std::max(c.x, 0), 0) *
        std::max<std::int64_t>(std::min<std::int64_t>(bottom, 40) - std::max(c.y, 0), 0);
    EXPECT_EQ(visible, area);
    EXPECT_EQ(CountNear(canvas, 0, 0, 50, 40, kWhite), 50 * 40 - area);
    EXPECT_TRUE(PaddingIsZero(canvas));
}

INSTANTIATE_TEST_SUITE_P(
    Cells, CanvasDrawTest,
    ::testing::Values(DrawCase{"Inside", 5, 6, 20, 10}, DrawCase{"Upscaled", 0, 0, 50, 40},
                      DrawCase{"OnePixel", 49, 39, 1, 1}, DrawCase{"PastTheLeftTop", -7, -3, 12, 9},
                      DrawCase{"PastTheRightBottom", 45, 35, 30, 30},
                      DrawCase{"Covering", -1000, -1000, 3000, 3000},
                      DrawCase{"Outside", 50, 0, 10, 10}, DrawCase{"Above", 0, -10, 10, 10},
                      DrawCase{"ZeroWidth", 0, 0, 0, 10}, DrawCase{"NegativeHeight", 0, 0, 10, -4},
                      DrawCase{"FarOutside", 2147483000, 2147483000, 2147483647, 2147483647}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasTest, UnknownIdsDrawNothing) {
    Canvas canvas(10, 10);
    // 0, -1 and an id never loaded all draw nothing; tolerance 0 demands exact white.
    for (int id : {0, -1, 123456789}) {
        canvas.DrawImage(id, 0, 0, 10, 10);
    }
    EXPECT_EQ(CountNear(canvas, 0, 0, 10, 10, kWhite, 0), 100);
}

// Downscaling averages: a one-pixel checkerboard halved turns grey, where a nearest-neighbour
// pick would keep pure black or white.
TEST_F(CanvasTest, DownscalingAveragesInsteadOfPicking) {
    // Each 2x2 block of the board holds two black and two white pixels, so halving aims at about
    // 128; a tolerance of 24 leaves room for JPEG and the filter, and the loop skips a two-pixel
    // border.
    const int board = LoadImageBytes(testing::EncodeJpeg(100, 100, [](int x, int y) {
        const std::uint8_t v = (x + y) % 2 ? 255 : 0;
        return Rgb{v, v, v};
    }));
    ASSERT_NE(board, 0);
    Canvas canvas(50, 50);
    canvas.DrawImage(board, 0, 0, 50, 50);
    for (int y = 2; y < 48; ++y) {
        for (int x = 2; x < 48; ++x) {
            ASSERT_TRUE(Near(PixelAt(canvas, x, y), Rgb{128, 128, 128}, 24)) << x << "," << y;
        }
    }
    UnloadImage(board);
}

struct SolidCase {
    const char* name;
    int imageWidth, imageHeight;
    int x, y, width, height;
};

void PrintTo(const SolidCase& c, std::ostream* os) {
    *os << c.name;
}

class CanvasSolidTest : public ::testing::TestWithParam<SolidCase> {};

// A picture of one colour comes out as exactly that colour at any scale, whichever resampler
// the sizes pick: a filter whose weights do not add up to one shows as a tinted cell.
TEST_P(CanvasSolidTest, KeepsASolidColourExactly) {
    const SolidCase& c = GetParam();
    // Channel values that a filter cut short at very strong reductions would move by one step.
    const int id = LoadImageBytes(testing::SolidJpeg(c.imageWidth, c.imageHeight, {216, 25, 4}));
    ASSERT_NE(id, 0);
    const std::shared_ptr<const Image> image = FindImage(id);
    ASSERT_TRUE(image);
    // The colour is taken from the decoded picture, which is then checked to be uniform, so any
    // difference on the canvas comes from resampling alone.
    const Rgb colour{image->rgb[0], image->rgb[1], image->rgb[2]};
    for (std::size_t i = 0; i < image->rgb.size(); i += 3) {
        ASSERT_TRUE(Near({image->rgb[i], image->rgb[i + 1], image->rgb[i + 2]}, colour, 0))
            << "the decoded picture is not solid";
    }
    Canvas canvas(64, 48);
    canvas.DrawImage(id, c.x, c.y, c.width, c.height);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t(c.x) + c.width, 64);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t(c.y) + c.height, 48);
    // With no clamp at zero this relies on every case having some visible area; HugeCell covers
    // the whole 64x48 canvas, leaving no white.
    const std::int64_t area = (right - std::max(c.x, 0)) * (bottom - std::max(c.y, 0));
    EXPECT_EQ(CountNear(canvas, c.x, c.y, right, bottom, colour, 0), area);
    EXPECT_EQ(CountNear(canvas, 0, 0, 64, 48, kWhite, 0), 64 * 48 - area);
    UnloadImage(id);
}

// StrongReduction shrinks 512 to 8, sixty-four times; PastTheExactReduction shrinks 700 to 7, a
// hundred times.
INSTANTIATE_TEST_SUITE_P(Sizes, CanvasSolidTest,
                         ::testing::Values(SolidCase{"AvatarDown", 110, 110, 0, 0, 100, 100},
                                           SolidCase{"SlightlyDown", 40, 40, 3, 4, 33, 33},
                                           SolidCase{"Up", 16, 16, 1, 2, 50, 40},
                                           SolidCase{"UpOneWayDownTheOther", 7, 93, 0, 0, 61, 5},
                                           SolidCase{"OnePixel", 37, 23, 10, 10, 1, 1},
                                           SolidCase{"FromOnePixel", 1, 1, 0, 0, 64, 48},
                                           SolidCase{"StrongReduction", 512, 24, 0, 0, 8, 3},
                                           SolidCase{"PastTheExactReduction", 700, 9, 5, 5, 7, 9},
                                           SolidCase{"HugeCell", 20, 20, -1000, -2000, 2100, 2100}),
                         [](const auto& info) { return std::string(info.param.name); });

// Drawing a cell in bands of rows, or only its visible part, gives the bytes of drawing it whole.
TEST_F(CanvasTest, BandsAndClippedCellsMatchTheWholeCell) {
    ASSERT_NE(gradient_, 0);
    // The last cell is large enough for the resampler that computes only the visible part.
    for (const auto& [width, height] :
         {std::pair{100, 100}, std::pair{17, 11}, std::pair{2100, 2100}}) {
        Canvas whole(140, 130);
        whole.DrawImage(gradient_, 20, 10, width, height);

        Canvas banded(140, 130);
        // Bands of seven rows; the last starts at 126 and asks for rows up to 133, past the
        // 130-row canvas.
        for (int row = 0; row < 130; row += 7) {
            banded.DrawImageInRows(gradient_, 20, 10, width, height, row, row + 7);
        }
        for (int y = 0; y < 130; ++y) {
            // Compares the full stride, padding included, byte for byte.
            ASSERT_EQ(std::memcmp(whole.Row(y), banded.Row(y), std::size_t(whole.Stride())), 0)
                << "row " << y << ", cell " << width << " x " << height;
        }

        // The same cell with its top-left corner off a smaller canvas.
        Canvas clipped(140 - 25, 130 - 15);
        // The cell in whole starts at 20,10 and here at -5,-5, so clipped pixel x,y matches whole
        // pixel x+25,y+15; a 17x11 cell leaves 12x6 pixels to compare, each allowed one step of
        // difference.
        clipped.DrawImage(gradient_, -5, -5, width, height);
        for (int y = 0; y < std::min(height - 5, clipped.Height()); ++y) {
            for (int x = 0; x < std::min(width - 5, clipped.Width()); ++x) {
                ASSERT_TRUE(Near(PixelAt(clipped, x, y), PixelAt(whole, x + 25, y + 15), 1))
                    << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace picture
