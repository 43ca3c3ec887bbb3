// The canvas picture at random canvas sizes: the header must describe exactly the bytes that
// follow, for every size up to the largest canvas, and the streamed pieces must equal the
// picture built in memory.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/require.h"
#include "picture/canvas.h"
#include "picture/decode/byte_reader.h"
#include "picture/grid/bmp_picture.h"
#include "picture/grid/collage_layout.h"

namespace {

// Every header field the writer fills, checked against sizes computed here independently.
void CheckHeader(const picture::CanvasPictureHeader& header, int width, int height) {
    const std::uint64_t row = (std::uint64_t(width) * 3 + 3) / 4 * 4;
    const std::uint64_t pixels = row * std::uint64_t(height);
    REQUIRE(header[0] == 'B' && header[1] == 'M');
    REQUIRE(picture::decode::LoadU32LE(&header[2]) == 54 + pixels);
    REQUIRE(picture::decode::LoadU32LE(&header[10]) == 54 &&
            picture::decode::LoadU32LE(&header[14]) == 40);
    REQUIRE(picture::decode::LoadU32LE(&header[18]) == std::uint32_t(width) &&
            picture::decode::LoadU32LE(&header[22]) == std::uint32_t(height));
    REQUIRE(header[26] == 1 && header[27] == 0 && header[28] == 24 && header[29] == 0);
    REQUIRE(picture::decode::LoadU32LE(&header[30]) == 0 &&
            picture::decode::LoadU32LE(&header[34]) == pixels);
    REQUIRE(picture::CanvasPictureSize(width, height) == 54 + pixels);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // Any size the layout can ask for, header only: a full canvas that large is gigabytes.
    const int bigWidth = input.ConsumeIntegralInRange(1, picture::kMaxExtent);
    const int bigHeight = input.ConsumeIntegralInRange(1, picture::kMaxExtent);
    CheckHeader(picture::MakeCanvasPictureHeader(bigWidth, bigHeight), bigWidth, bigHeight);

    // A real canvas, resized the way the layout resizes it, then written out. Small sizes reach
    // every path: row padding repeats every 4 pixels, the resize grows and shrinks either side
    // (up to 140: row loops still reach the fuzzer's top hit-count bucket, 128 and more), and
    // the arithmetic of large sizes is checked above. Canvases of up to 700 x 700 found nothing
    // more and made each input tens of times slower.
    picture::Canvas canvas(input.ConsumeIntegralInRange(-2, 40),
                           input.ConsumeIntegralInRange(-2, 40));
    if (input.ConsumeBool())
        canvas.Resize(input.ConsumeIntegralInRange(-2, 140), input.ConsumeIntegralInRange(-2, 140));
    const int width = canvas.Width();
    const int height = canvas.Height();
    REQUIRE(width >= 1 && height >= 1 && canvas.Stride() % 4 == 0 && canvas.Stride() >= width * 3);
    const web::Bytes picture = picture::GetCanvasPicture(canvas);
    REQUIRE(picture.size() == picture::CanvasPictureSize(width, height));
    const picture::CanvasPictureHeader header = picture::MakeCanvasPictureHeader(width, height);
    CheckHeader(header, width, height);
    std::size_t at = 0;
    for (const auto piece : picture::CanvasPicturePieces(canvas, header)) {
        REQUIRE(at + piece.size() <= picture.size());
        REQUIRE(std::memcmp(picture.data() + at, piece.data(), piece.size()) == 0);
        at += piece.size();
    }
    REQUIRE(at == picture.size());
    return 0;
}
