/*
 * Checks the 24-bit BMP a canvas is written out as. A parameterised test reads each field of the
 * 54-byte header MakeCanvasPictureHeader builds and compares CanvasPictureSize with the expected
 * file size. The other tests inspect GetCanvasPicture's bytes: rows run bottom first in blue,
 * green, red order, each padded to four bytes, and the pieces from CanvasPicturePieces join back
 * into the same file.
 */
#include "picture/grid/bmp_picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "picture/canvas.h"
#include "picture/grid/canvas_view.h"
#include "picture/grid/collage_layout.h"
#include "picture/decode/byte_reader.h"
#include "picture/image_registry.h"
#include "tests/picture/test_pictures.h"

namespace picture {
namespace {

// Expected row length is width times 3 rounded up to a multiple of 4, and the file size is 54 plus
// that times height.
struct HeaderCase {
    int width, height;
    std::uint32_t rowBytes, fileSize;
};

// Lets googletest show a case as its size, such as 1000x300, in failure messages.
void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height;
}

class HeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTest, FieldsFollowTheLayout) {
    const HeaderCase& c = GetParam();
    const CanvasPictureHeader header = MakeCanvasPictureHeader(c.width, c.height);
    const std::uint8_t* h = header.data();
    EXPECT_EQ(h[0], 'B');
    EXPECT_EQ(h[1], 'M');
    EXPECT_EQ(decode::LoadU32LE(h + 2), c.fileSize);
    EXPECT_EQ(decode::LoadU32LE(h + 6), 0u);
    EXPECT_EQ(decode::LoadU32LE(h + 10), 54u);
    EXPECT_EQ(decode::LoadU32LE(h + 14), 40u);
    EXPECT_EQ(decode::LoadU32LE(h + 18), std::uint32_t(c.width));
    EXPECT_EQ(decode::LoadU32LE(h + 22), std::uint32_t(c.height));
    EXPECT_EQ(decode::LoadU16LE(h + 26), 1);
    EXPECT_EQ(decode::LoadU16LE(h + 28), 24);
    EXPECT_EQ(decode::LoadU32LE(h + 30), 0u);
    // The field at 34 is the pixel data size, row length times height: 3000 x 300 = 900000 in the
    // first case.
    EXPECT_EQ(decode::LoadU32LE(h + 34), c.rowBytes * std::uint32_t(c.height));
    for (int at = 38; at < 54; ++at) {
        EXPECT_EQ(h[at], 0) << "byte " << at;
    }
    EXPECT_EQ(CanvasPictureSize(c.width, c.height), c.fileSize);
}

// For 32627 x 32627, rows of 97881 bytes pad to 97884, and 54 + 97884 x 32627 = 3193661322 still
// fits in 32 bits.
INSTANTIATE_TEST_SUITE_P(Sizes, HeaderTest,
                         ::testing::Values(HeaderCase{1000, 300, 3000, 900054},
                                           HeaderCase{333, 2, 1000, 2054}, HeaderCase{1, 1, 4, 58},
                                           // The largest canvas, no canvas needed to know it.
                                           HeaderCase{32627, 32627, 97884, 3193661322u}));

TEST(BmpPictureTest, RowsGoBottomFirstPaddedWithZeroBytes) {
    const int red = LoadImageBytes(testing::SolidJpeg(8, 8, {250, 0, 0}));
    ASSERT_NE(red, 0);
    Canvas canvas(333, 3);
    canvas.DrawImage(red, 0, 0, 1, 1);  // top-left pixel
    const web::Bytes picture = GetCanvasPicture(canvas);
    ASSERT_EQ(picture.size(), 54u + 3 * 1000);
    const std::uint8_t* bottom = picture.data() + 54;
    // The bottom row comes first in the file, so the top row starts two rows later; 333 pixels
    // take 999 bytes plus one padding byte.
    const std::uint8_t* top = bottom + 2 * 1000;
    EXPECT_GE(top[2], 245);  // red, stored blue, green, red
    EXPECT_LE(top[0], 5);
    for (const std::uint8_t* row = bottom; row <= top; row += 1000) {
        EXPECT_EQ(row[999], 0) << "padding";
        EXPECT_EQ(row[998], 255) << "last pixel's red";
    }
    // The bottom-left pixel is left white.
    EXPECT_EQ(bottom[0], 255);

    // The streamed pieces are the same bytes.
    const CanvasPictureHeader header = MakeCanvasPictureHeader(canvas.Width(), canvas.Height());
    web::Bytes joined;
    for (const auto piece : CanvasPicturePieces(canvas, header)) {
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(joined, picture);
    UnloadImage(red);
}

TEST(BmpPictureTest, TwentyFiveAvatarsMakeA900054ByteFile) {
    Canvas canvas(kFormCanvasWidth, kFormCanvasHeight);
    CanvasView view(canvas);
    LayoutCollage("10", "100", web::TextList(25, "0"), view);
    // Same size as the 1000 x 300 header case: 54 + 3000 x 300.
    EXPECT_EQ(GetCanvasPicture(canvas).size(), 900054u);
}

// After a layout with no avatars the canvas is 0 high; its picture is one white row.
TEST(BmpPictureTest, AZeroHighCanvasGivesOneWhiteRow) {
    Canvas canvas(kFormCanvasWidth, kFormCanvasHeight);
    CanvasView view(canvas);
    view.Clear();
    LayoutCollage("10", "100", {}, view);
    ASSERT_EQ(view.CanvasHeight(), 0);
    const web::Bytes picture = GetCanvasPicture(canvas);
    ASSERT_EQ(picture.size(), 54u + 3000);
    EXPECT_EQ(decode::LoadU32LE(picture.data() + 18), 1000u);
    EXPECT_EQ(decode::LoadU32LE(picture.data() + 22), 1u);
    // Rows of 3000 bytes need no padding, so every byte after the header is white.
    for (std::size_t i = 54; i < picture.size(); ++i) {
        ASSERT_EQ(picture[i], 255) << i;
    }
}

}  // namespace
}  // namespace picture
