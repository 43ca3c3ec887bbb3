#include "picture/write/jpeg_stripes.h"

#include <gtest/gtest.h>

// jpeglib.h expects FILE and size_t to be declared before it.
// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "picture/canvas.h"
#include "picture/decode/decode_image.h"
#include "picture/image.h"
#include "picture/write/picture_writer.h"

namespace picture {
namespace {

// Keeps the bytes; fails with ENOSPC once more than `limit` bytes have come.
class MemorySink : public ByteSink {
  public:
    explicit MemorySink(std::size_t limit = SIZE_MAX) : limit_(limit) {}
    using ByteSink::Write;
    int Write(std::span<const std::span<const std::uint8_t>> pieces) override {
        for (const auto& piece : pieces) {
            if (bytes.size() + piece.size() > limit_) {
                return ENOSPC;
            }
            bytes.insert(bytes.end(), piece.begin(), piece.end());
        }
        return 0;
    }
    std::vector<std::uint8_t> bytes;

  private:
    std::size_t limit_;
};

// Rows y0..y1-1 of a busy picture: gradients, noise and hard colour edges, so every block, its DC
// value and its colour differ from its neighbours'.
void DrawRows(Canvas& canvas, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
        std::uint8_t* row = canvas.Row(y);
        for (int x = 0; x < canvas.Width(); ++x) {
            const unsigned noise = unsigned(x * 7919 + y * 104729) * 2654435761u >> 24;
            const bool edge = (x / 37 + y / 23) % 3 == 0;
            row[x * 3] = std::uint8_t(edge ? 255 - y : x + noise / 4);
            row[x * 3 + 1] = std::uint8_t(y * 3 + noise / 8);
            row[x * 3 + 2] = std::uint8_t(edge ? noise : x ^ y);
        }
    }
}

Image DecodedByProject(const std::vector<std::uint8_t>& jpeg) {
    Image image;
    EXPECT_TRUE(decode::DecodeImage(jpeg, image));
    return image;
}

struct PlainDecoder {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump;
};

// libjpeg on its own, with its default settings; any warning (a restart marker out of turn,
// data cut short) fails the test.
Image DecodedByLibjpeg(const std::vector<std::uint8_t>& jpeg) {
    PlainDecoder d;
    Image image;
    d.cinfo.err = jpeg_std_error(&d.errors);
    d.errors.error_exit = [](j_common_ptr cinfo) {
        std::longjmp(static_cast<PlainDecoder*>(cinfo->client_data)->jump, 1);
    };
    d.cinfo.client_data = &d;
    if (setjmp(d.jump) != 0) {
        jpeg_destroy_decompress(&d.cinfo);
        ADD_FAILURE() << "libjpeg refused the picture";
        return {};
    }
    jpeg_create_decompress(&d.cinfo);
    jpeg_mem_src(&d.cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&d.cinfo, TRUE);
    jpeg_start_decompress(&d.cinfo);
    image.width = int(d.cinfo.output_width);
    image.height = int(d.cinfo.output_height);
    image.rgb.resize(std::size_t(image.width) * image.height * 3);
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        JSAMPROW row = image.rgb.data() + std::size_t(d.cinfo.output_scanline) * image.width * 3;
        jpeg_read_scanlines(&d.cinfo, &row, 1);
    }
    jpeg_finish_decompress(&d.cinfo);
    EXPECT_EQ(d.errors.num_warnings, 0) << "libjpeg warned about the data";
    jpeg_destroy_decompress(&d.cinfo);
    return image;
}

int BigEndian16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] << 8 | bytes[at + 1];
}

// The markers of a one-scan JPEG: the frame's height, the restart interval and the restart
// markers' numbers in the order they come in the coded data.
struct Markers {
    int height = 0;
    int restartInterval = 0;
    std::vector<int> restarts;
};

Markers ReadMarkers(const std::vector<std::uint8_t>& jpeg) {
    Markers markers;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        const std::uint8_t marker = jpeg[at + 1];
        const std::size_t length = std::size_t(BigEndian16(jpeg, at + 2));
        if (marker == 0xC0) {
            markers.height = BigEndian16(jpeg, at + 5);
        } else if (marker == 0xDD) {
            markers.restartInterval = BigEndian16(jpeg, at + 4);
        }
        at += 2 + length;
        if (marker == 0xDA) {
            break;
        }
    }
    for (; at + 1 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] >= 0xD0 && jpeg[at + 1] <= 0xD7) {
            markers.restarts.push_back(jpeg[at + 1] - 0xD0);
        }
    }
    return markers;
}

struct StripeCase {
    const char* what;
    int width;
    int height;
    int stripeRows;  // 0: the writer's own choice, through WritePicture
};

// The stripes, encoded on any number of threads and joined, must be the same picture as the one
// stream with tables made for it: the same pixels decoded by the project's decoder and by
// libjpeg, with no complaint from libjpeg about the restart markers, and the same bytes whatever
// the number of threads.
TEST(JpegStripesTest, StripesJoinedDecodeToTheOneStreamsPixelsOnAnyNumberOfThreads) {
    const StripeCase cases[] = {
        {"the writer's own stripes, the last one short and not whole blocks", 2001, 2100, 0},
        {"restart markers numbered round past 7", 301, 333, 32},
        {"one block row a stripe, the last one pixel tall", 17, 49, 16},
    };
    for (const StripeCase& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas canvas(c.width, c.height);
        DrawRows(canvas, 0, c.height);
        const int stripeRows = c.stripeRows != 0 ? c.stripeRows : JpegStripeRows(c.width, c.height);
        ASSERT_GT(stripeRows, 0) << "not striped";
        ASSERT_NE(c.height % stripeRows, 0);
        const int stripes = (c.height + stripeRows - 1) / stripeRows;
        ASSERT_GE(stripes, 3);

        MemorySink single;
        ASSERT_TRUE(EncodeJpegRows(canvas, {0, c.height, 90, true, 0}, single, {}).ok);
        const Image projectSingle = DecodedByProject(single.bytes);
        const Image libjpegSingle = DecodedByLibjpeg(single.bytes);
        ASSERT_EQ(projectSingle.height, c.height);

        std::vector<std::uint8_t> first;
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            MemorySink striped;
            if (c.stripeRows == 0) {
                PictureSettings settings{PictureFormat::Jpeg};
                settings.threads = threads;
                ASSERT_TRUE(WritePicture(canvas, settings, striped).ok);
            } else {
                ASSERT_TRUE(WriteJpegStripes(canvas, 90, stripeRows, threads, striped, {}).ok);
            }
            const Markers markers = ReadMarkers(striped.bytes);
            EXPECT_EQ(markers.height, c.height);
            EXPECT_EQ(markers.restartInterval, (c.width + 15) / 16 * (stripeRows / 16));
            ASSERT_EQ(markers.restarts.size(), std::size_t(stripes - 1));
            for (int i = 0; i < stripes - 1; ++i) {
                EXPECT_EQ(markers.restarts[std::size_t(i)], i % 8) << "restart marker " << i;
            }
            const Image project = DecodedByProject(striped.bytes);
            EXPECT_EQ(project.width, c.width);
            EXPECT_TRUE(project.rgb == projectSingle.rgb) << "the project's decoder";
            EXPECT_TRUE(DecodedByLibjpeg(striped.bytes).rgb == libjpegSingle.rgb) << "libjpeg";
            if (threads == 1) {
                first = striped.bytes;
            } else {
                EXPECT_TRUE(striped.bytes == first) << "not the bytes written on one thread";
            }
        }
    }
}

TEST(JpegStripesTest, SmallPicturesKeepOneStream) {
    EXPECT_EQ(JpegStripeRows(1000, 1000), 0);
    EXPECT_EQ(JpegStripeRows(1, 1), 0);
    EXPECT_EQ(JpegStripeRows(3000, 10), 0) << "one stripe would hold it all";
    EXPECT_GT(JpegStripeRows(10000, 10000), 0);
}

// The canvas drawn top down while it is written, as the collage does: each stripe asks for its
// rows before it reads them (rows drawn only when asked for), and rows reported done are wiped
// (as memory given back reads), top to bottom, each once. The file must be the one written
// from the finished canvas.
TEST(JpegStripesTest, RowsAreReadOnlyOnceAskedForAndUntilReportedDone) {
    const int width = 1001, height = 4500;
    ASSERT_GT(JpegStripeRows(width, height), 0);
    Canvas finished(width, height);
    DrawRows(finished, 0, height);
    PictureSettings settings{PictureFormat::Jpeg};
    settings.threads = 4;
    MemorySink expected;
    ASSERT_TRUE(WritePicture(finished, settings, expected).ok);

    Canvas canvas(width, height);
    int drawn = 0;
    int doneTo = 0;
    RowHooks hooks;
    hooks.needed = [&](int endRow) {
        EXPECT_GE(endRow, drawn);
        DrawRows(canvas, drawn, endRow);
        drawn = std::max(drawn, endRow);
    };
    hooks.done = [&](int firstRow, int endRow) {
        EXPECT_EQ(firstRow, doneTo);
        EXPECT_LE(endRow, drawn);
        for (int y = firstRow; y < endRow; ++y) {
            std::memset(canvas.Row(y), 0, std::size_t(width) * 3);
        }
        doneTo = endRow;
    };
    MemorySink sink;
    ASSERT_TRUE(WritePicture(canvas, settings, sink, hooks).ok);
    EXPECT_EQ(doneTo, height);
    EXPECT_TRUE(sink.bytes == expected.bytes);
}

// A sink that stops taking bytes at the first stripe, part-way or at the last byte ends the
// write with its reason, whatever the number of threads still encoding.
TEST(JpegStripesTest, ASinkFailureEndsTheStripedWriteWithItsReason) {
    Canvas canvas(2001, 2100);
    DrawRows(canvas, 0, canvas.Height());
    PictureSettings settings{PictureFormat::Jpeg};
    settings.threads = 4;
    MemorySink whole;
    ASSERT_TRUE(WritePicture(canvas, settings, whole).ok);
    for (const std::size_t limit :
         {std::size_t(0), whole.bytes.size() / 2, whole.bytes.size() - 1}) {
        MemorySink failing(limit);
        const WriteResult result = WritePicture(canvas, settings, failing);
        EXPECT_FALSE(result.ok) << limit;
        EXPECT_EQ(result.reason, std::strerror(ENOSPC)) << limit;
    }
}

}  // namespace
}  // namespace picture
