/*
 * Tests picture writing. The format is chosen from a file name or a bare format name, and WebP's
 * side limit is refused before the target file is touched. For six parametrised settings, a canvas
 * released while it is written must give the same file, and a sink that fails must end the write
 * with its own error. DrawBusyContent fills the canvases. MemorySink collects what WritePicture
 * sends and can refuse past a byte limit. FormatCaseName names each parametrised run.
 */
#include "picture/picture_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "picture/canvas.h"
#include "picture/image_registry.h"
#include "picture/save_picture.h"
#include "tests/picture/test_pictures.h"

namespace picture {
namespace {

using testing::ReadBytes;
using testing::Rgb;
using testing::TempFolder;
using testing::WriteBytes;

// A canvas with busy content (gradients and pseudo-random texture) and a white margin, so
// every encoder has real work and odd sizes exercise row padding and chroma halving.
void DrawBusyContent(Canvas& canvas) {
    // The JPEG is 7 pixels narrower and 3 shorter than the canvas and is drawn at (5, 1). That
    // leaves 5 pixels of margin on the left, 2 on the right, 1 at the top and 2 at the bottom.
    const auto jpeg =
        testing::EncodeJpeg(canvas.Width() - 7, canvas.Height() - 3, [](int x, int y) {
            // noise is the top 8 bits of a 32-bit unsigned product, so it lies in 0 to 255. The
            // uint8_t casts let the red and green channels wrap.
            const unsigned noise = unsigned(x * 7919 + y * 104729) * 2654435761u >> 24;
            return Rgb{std::uint8_t(x + noise / 4), std::uint8_t(y * 3), std::uint8_t(noise)};
        });
    const int id = LoadImageBytes(jpeg);
    // An ASSERT inside a void helper only returns from the helper. The test then goes on with an
    // undrawn canvas and fails later on.
    ASSERT_NE(id, 0);
    canvas.DrawImage(id, 5, 1, canvas.Width() - 7, canvas.Height() - 3);
    UnloadImage(id);
}

// Keeps the bytes; fails with `error` once more than `limit` bytes have come.
class MemorySink : public ByteSink {
  public:
    // By default there is no limit, and ENOSPC is returned once a limit is passed.
    explicit MemorySink(std::size_t limit = SIZE_MAX, int error = ENOSPC)
        : limit_(limit), error_(error) {}
    using ByteSink::Write;
    // The limit is checked piece by piece. A piece that would go past it is refused whole, while
    // the pieces before it stay in bytes. The result is 0 on success, otherwise the stored error
    // number.
    int Write(std::span<const std::span<const std::uint8_t>> pieces) override {
        for (const auto& piece : pieces) {
            if (bytes.size() + piece.size() > limit_) {
                return error_;
            }
            bytes.insert(bytes.end(), piece.begin(), piece.end());
        }
        return 0;
    }
    std::vector<std::uint8_t> bytes;

  private:
    std::size_t limit_;
    int error_;
};

struct NameCase {
    const char* name;
    std::optional<PictureFormat> format;
};

// Only the last extension counts, in any case. A name with no stem (".png"), an empty extension,
// an extension after another one or an extension on a folder gives nullopt.
TEST(PictureWriterTest, TheFormatFollowsTheNamesExtensionInAnyCase) {
    const NameCase cases[] = {
        {"group.bmp", PictureFormat::Bmp},
        {"out/GROUP.PNG", PictureFormat::Png},
        {"a.JpG", PictureFormat::Jpeg},
        {"a.b.jpeg", PictureFormat::Jpeg},
        {"x.WebP", PictureFormat::Webp},
        {"group", std::nullopt},
        {"group.gif", std::nullopt},
        {"group.png.txt", std::nullopt},
        {"pictures.png/group", std::nullopt},
        {".png", std::nullopt},
        {"group.", std::nullopt},
        {"", std::nullopt},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(FormatFromFileName(c.name), c.format) << c.name;
    }
    // FormatFromName takes the bare name without a dot, in any case, and accepts both jpg and
    // jpeg.
    EXPECT_EQ(FormatFromName("bmp"), PictureFormat::Bmp);
    EXPECT_EQ(FormatFromName("png"), PictureFormat::Png);
    EXPECT_EQ(FormatFromName("jpeg"), PictureFormat::Jpeg);
    EXPECT_EQ(FormatFromName("jpg"), PictureFormat::Jpeg);
    EXPECT_EQ(FormatFromName("WEBP"), PictureFormat::Webp);
    EXPECT_EQ(FormatFromName("gif"), std::nullopt);
    EXPECT_EQ(FormatFromName(".png"), std::nullopt);
}

TEST(PictureWriterTest, WebpRefusesAPictureWiderOrTallerThanItsLimitBeforeTouchingTheFile) {
    TempFolder folder;
    const std::string path = (folder.path() / "group.webp").string();
    // The file already holds "old". After each refusal it must be unchanged, and the folder must
    // hold nothing else.
    WriteBytes(path, {'o', 'l', 'd'});
    const PictureSettings webp{PictureFormat::Webp};
    // Each pair is one pixel over the limit on one side, and the reason gives the size as "width x
    // height".
    for (const auto& [width, height] : {std::pair{16384, 2}, std::pair{3, 16384}}) {
        const Canvas canvas(width, height);
        const WriteResult result = SavePicture(canvas, webp, path);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.reason, "WebP holds at most 16383 pixels a side; the picture is " +
                                     std::to_string(width) + " x " + std::to_string(height));
        EXPECT_EQ(ReadBytes(path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"group.webp"});
    }
    // 16383 pixels a side is still accepted, and PNG takes 16384 pixels, which WebP refused.
    const Canvas widest(16383, 1);
    EXPECT_TRUE(SavePicture(widest, webp, path).ok);
    EXPECT_TRUE(SavePicture(Canvas(16384, 1), PictureSettings{PictureFormat::Png}, path).ok);
}

class EveryFormatTest : public ::testing::TestWithParam<PictureSettings> {};

// The rows a writer has reported done are given back while it works: the file must not change.
TEST_P(EveryFormatTest, ReleasingTheCanvasAsItIsWrittenGivesTheSameFile) {
    TempFolder folder;
    Canvas canvas(1501, 333);  // rows of 4.4 KB: bands end inside memory pages
    DrawBusyContent(canvas);
    const std::string kept = (folder.path() / "kept").string();
    const std::string released = (folder.path() / "released").string();
    // The reference file is written first, while the canvas is still whole. The releasing write
    // must then match it byte for byte.
    ASSERT_TRUE(SavePicture(canvas, GetParam(), kept).ok);
    const WriteResult result = SavePictureReleasingCanvas(canvas, GetParam(), released);
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(ReadBytes(kept), ReadBytes(released));
}

// A sink that stops taking bytes part-way (a full disk) ends each encoder cleanly with the
// sink's own reason.
TEST_P(EveryFormatTest, ASinkFailureEndsTheWriteWithItsReason) {
    Canvas canvas(301, 203);
    DrawBusyContent(canvas);
    MemorySink whole;
    ASSERT_TRUE(WritePicture(canvas, GetParam(), whole).ok);
    // The sink fails at the very first byte, after 40 bytes, and one byte short of the whole
    // output, the last taken from the unlimited run.
    for (const std::size_t limit : {std::size_t(0), std::size_t(40), whole.bytes.size() - 1}) {
        MemorySink failing(limit, ENOSPC);
        const WriteResult result = WritePicture(canvas, GetParam(), failing);
        EXPECT_FALSE(result.ok) << limit;
        // The reason must be strerror of the sink's own return value, not a message of the
        // encoder.
        EXPECT_EQ(result.reason, std::strerror(ENOSPC)) << limit;
    }
}

std::string FormatCaseName(const ::testing::TestParamInfo<PictureSettings>& info) {
    // The names are indexed by the format's integer value, so their order must follow
    // PictureFormat's enumerators. The run index is appended to tell apart the two PNG and the two
    // WebP settings.
    const char* names[] = {"Bmp", "Png", "Jpeg", "Webp"};
    return names[int(info.param.format)] + std::to_string(info.index);
}

// The two PNG and the two WebP settings differ in their further fields, so each encoder is run
// with more than one of its values.
INSTANTIATE_TEST_SUITE_P(Formats, EveryFormatTest,
                         ::testing::Values(PictureSettings{PictureFormat::Bmp},
                                           PictureSettings{PictureFormat::Png, 0},
                                           PictureSettings{PictureFormat::Png, 6},
                                           PictureSettings{PictureFormat::Jpeg},
                                           PictureSettings{PictureFormat::Webp, 6, 75},
                                           PictureSettings{PictureFormat::Webp, 6, 100}),
                         FormatCaseName);

}  // namespace
}  // namespace picture
