#include "picture/write/picture_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "picture/canvas.h"
#include "picture/write/deflate_pieces.h"
#include "picture/image_registry.h"
#include "picture/write/save_picture.h"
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
    const auto jpeg =
        testing::EncodeJpeg(canvas.Width() - 7, canvas.Height() - 3, [](int x, int y) {
            const unsigned noise = unsigned(x * 7919 + y * 104729) * 2654435761u >> 24;
            return Rgb{std::uint8_t(x + noise / 4), std::uint8_t(y * 3), std::uint8_t(noise)};
        });
    const int id = LoadImageBytes(jpeg);
    ASSERT_NE(id, 0);
    canvas.DrawImage(id, 5, 1, canvas.Width() - 7, canvas.Height() - 3);
    UnloadImage(id);
}

// Keeps the bytes; fails with `error` once more than `limit` bytes have come.
class MemorySink : public ByteSink {
  public:
    explicit MemorySink(std::size_t limit = SIZE_MAX, int error = ENOSPC)
        : limit_(limit), error_(error) {}
    using ByteSink::Write;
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
    WriteBytes(path, {'o', 'l', 'd'});
    const PictureSettings webp{PictureFormat::Webp};
    for (const auto& [width, height] : {std::pair{16384, 2}, std::pair{3, 16384}}) {
        const Canvas canvas(width, height);
        const WriteResult result = SavePicture(canvas, webp, path);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.reason, "WebP holds at most 16383 pixels a side; the picture is " +
                                     std::to_string(width) + " x " + std::to_string(height));
        EXPECT_EQ(ReadBytes(path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"group.webp"});
    }
    const Canvas widest(16383, 1);
    EXPECT_TRUE(SavePicture(widest, webp, path).ok);
    EXPECT_TRUE(SavePicture(Canvas(16384, 1), PictureSettings{PictureFormat::Png}, path).ok);
}

// Texture on every pixel (a JPEG of the canvas's size), so deflate has real work everywhere.
void DrawNoise(Canvas& canvas) {
    const auto jpeg = testing::EncodeJpeg(canvas.Width(), canvas.Height(), [](int x, int y) {
        const unsigned noise = unsigned(x * 7919 + y * 104729) * 2654435761u >> 24;
        return Rgb{std::uint8_t(x * 5 + noise / 8), std::uint8_t(y + noise / 2),
                   std::uint8_t(noise)};
    });
    const int id = LoadImageBytes(jpeg);
    ASSERT_NE(id, 0);
    canvas.DrawImage(id, 0, 0, canvas.Width(), canvas.Height());
    UnloadImage(id);
}

std::uint32_t BigEndian32(const std::uint8_t* bytes) {
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
           std::uint32_t(bytes[2]) << 8 | bytes[3];
}

// The data of a PNG's IDAT chunks joined: its one zlib stream. Every chunk's CRC must check,
// the last one's (IEND) too, which decoders tend to leave unread.
std::vector<std::uint8_t> ZlibStreamOf(const std::vector<std::uint8_t>& png) {
    std::vector<std::uint8_t> stream;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = BigEndian32(&png[at]);
        EXPECT_EQ(crc32(0, &png[at + 4], uInt(length + 4)), BigEndian32(&png[at + 8 + length]))
            << "the CRC of the chunk at " << at;
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) {
            stream.insert(stream.end(), png.begin() + std::ptrdiff_t(at + 8),
                          png.begin() + std::ptrdiff_t(at + 8 + length));
        }
        at += length + 12;
    }
    return stream;
}

// The canvas's pixels, in RGB order and without row padding.
std::vector<std::uint8_t> CanvasRgb(const Canvas& canvas) {
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < canvas.Height(); ++y) {
        const std::uint8_t* row = canvas.Row(y);
        for (int x = 0; x < canvas.Width(); ++x) {
            rgb.insert(rgb.end(), {row[x * 3 + 2], row[x * 3 + 1], row[x * 3]});
        }
    }
    return rgb;
}

struct PngCase {
    const char* what;
    int width;
    int height;
    int level;
};

// The compressed stream is cut into pieces of a fixed size and compressed on several threads;
// the rows are read in bands. Whatever the number of threads, and wherever pieces, bands and rows
// end against each other, the file must be the same, and whole.
TEST(PngWriterTest, PiecesCompressedOnAnyNumberOfThreadsMakeTheSameWholePicture) {
    const int rowsPerPiece = int(kDeflatePieceBytes / (1365 * 3 + 1));
    const PngCase cases[] = {
        {"one pixel", 1, 1, kDefaultPngLevel},
        {"one row", 2000, 1, kDefaultPngLevel},
        {"one band", 300, 64, kDefaultPngLevel},
        {"bands end inside a piece, a piece inside a band", 2000, 450, kDefaultPngLevel},
        {"the same, stored", 2000, 450, 0},
        {"the same, the last of ISA-L's levels", 2000, 450, 3},
        {"the same, zlib's first level", 2000, 450, 4},
        {"pieces end with rows, the picture with a piece", 1365, 2 * rowsPerPiece, 9},
    };
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas canvas(c.width, c.height);
        DrawNoise(canvas);
        const std::vector<std::uint8_t> rgb = CanvasRgb(canvas);
        std::vector<std::uint8_t> first;
        for (const int threads : {1, 2, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            PictureSettings settings{PictureFormat::Png, c.level};
            settings.threads = threads;
            MemorySink sink;
            ASSERT_TRUE(WritePicture(canvas, settings, sink).ok);
            const testing::DecodedPng decoded = testing::DecodePng(sink.bytes);
            ASSERT_EQ(decoded.error, "");
            EXPECT_EQ(decoded.width, c.width);
            EXPECT_EQ(decoded.height, c.height);
            EXPECT_TRUE(decoded.rgb == rgb) << "the canvas's pixels";
            // zlib checks the Adler-32 combined from the pieces, which a decoder may skip.
            const std::vector<std::uint8_t> stream = ZlibStreamOf(sink.bytes);
            std::vector<std::uint8_t> inflated(std::size_t(c.width * 3 + 1) * c.height + 1);
            uLongf inflatedSize = uLongf(inflated.size());
            EXPECT_EQ(
                uncompress(inflated.data(), &inflatedSize, stream.data(), uLong(stream.size())),
                Z_OK);
            EXPECT_EQ(inflatedSize, inflated.size() - 1);
            if (threads == 1) {
                first = sink.bytes;
            } else {
                EXPECT_TRUE(sink.bytes == first) << "not the bytes written on one thread";
            }
        }
    }
}

// A PNG write on several threads cut short by the file-size limit (as a full disk would), after
// some of its pieces are in the file, keeps the earlier file byte for byte. The limit binds a
// child process only.
TEST(PngWriterTest, AWriteFailingHalfWayKeepsTheEarlierFile) {
    TempFolder folder;
    const std::string path = (folder.path() / "group.png").string();
    const std::vector<std::uint8_t> before = {'o', 'l', 'd'};
    WriteBytes(path, before);
    Canvas canvas(2000, 450);
    DrawNoise(canvas);
    MemorySink whole;
    PictureSettings settings{PictureFormat::Png};
    settings.threads = 8;
    ASSERT_TRUE(WritePicture(canvas, settings, whole).ok);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlim_t half = whole.bytes.size() / 2;
        const rlimit limit{half, half};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const WriteResult result = SavePicture(canvas, settings, path);
        _exit(!result.ok && result.reason == "File too large" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failure was not reported as EFBIG";
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"group.png"});
}

class EveryFormatTest : public ::testing::TestWithParam<PictureSettings> {};

// The rows a writer has reported done are given back while it works: the file must not change.
TEST_P(EveryFormatTest, ReleasingTheCanvasAsItIsWrittenGivesTheSameFile) {
    TempFolder folder;
    Canvas canvas(1501, 333);  // rows of 4.4 KB: bands end inside memory pages
    DrawBusyContent(canvas);
    const std::string kept = (folder.path() / "kept").string();
    const std::string released = (folder.path() / "released").string();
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
    for (const std::size_t limit : {std::size_t(0), std::size_t(40), whole.bytes.size() - 1}) {
        MemorySink failing(limit, ENOSPC);
        const WriteResult result = WritePicture(canvas, GetParam(), failing);
        EXPECT_FALSE(result.ok) << limit;
        EXPECT_EQ(result.reason, std::strerror(ENOSPC)) << limit;
    }
}

std::string FormatCaseName(const ::testing::TestParamInfo<PictureSettings>& info) {
    const char* names[] = {"Bmp", "Png", "Jpeg", "Webp"};
    return names[int(info.param.format)] + std::to_string(info.index);
}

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
