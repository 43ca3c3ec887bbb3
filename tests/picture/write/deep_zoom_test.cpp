#include "picture/write/deep_zoom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "picture/canvas.h"
#include "picture/decode/decode_image.h"
#include "picture/image.h"
#include "picture/write/save_picture.h"
#include "tests/picture/test_pictures.h"

namespace picture {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempFolder;

// A grey level for every pixel, varying from each pixel to the next.
int GreyAt(int x, int y) {
    return (x * 37 + y * 91 + (x * y) % 29) % 256;
}

void DrawGreys(Canvas& canvas) {
    for (int y = 0; y < canvas.Height(); ++y) {
        std::uint8_t* row = canvas.Row(y);
        for (int x = 0; x < canvas.Width(); ++x) {
            std::fill_n(row + 3 * x, 3, std::uint8_t(GreyAt(x, y)));
        }
    }
}

// A busy colour picture, so that a row read from the wrong place shows.
void DrawColours(Canvas& canvas) {
    for (int y = 0; y < canvas.Height(); ++y) {
        std::uint8_t* row = canvas.Row(y);
        for (int x = 0; x < canvas.Width(); ++x) {
            row[3 * x] = std::uint8_t(x * 5 + y);
            row[3 * x + 1] = std::uint8_t((x / 13 + y / 7) % 2 == 0 ? 250 : 20);
            row[3 * x + 2] = std::uint8_t(y * 3 ^ x);
        }
    }
}

// Every file under `folder`, by its path inside it, with its bytes.
std::map<std::string, std::vector<std::uint8_t>> FilesUnder(const fs::path& folder) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), folder).string()] = ReadBytes(entry.path());
        }
    }
    return files;
}

// Cuts the canvas with every row handed over at once.
WriteResult Cut(Canvas& canvas, const fs::path& folder, const DeepZoomLayout& layout) {
    DeepZoomCutter cutter(folder, layout, 2);
    cutter.Begin(canvas);
    cutter.RowsWritten(0, canvas.Height());
    cutter.End(true);
    return cutter.Result();
}

// Each level is half the one above, rounded up, down to one pixel, and cut into tiles of the
// tile size with the overlap on every side that has a neighbour, named COLUMN_ROW.
TEST(DeepZoomTest, LevelsAndTilesFollowTheLayout) {
    struct Case {
        int width, height, levels;
    };
    const Case cases[] = {{1, 1, 1},  {2, 1, 2},   {8, 8, 4},   {9, 8, 5},
                          {17, 5, 6}, {33, 70, 8}, {255, 1, 9}, {16, 17, 6}};
    const DeepZoomLayout layout{8, 1, 80};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        TempFolder folder;
        Canvas canvas(c.width, c.height);
        DrawColours(canvas);
        const WriteResult result = Cut(canvas, folder.path() / "levels", layout);
        ASSERT_TRUE(result.ok) << result.reason;
        ASSERT_EQ(DeepZoomLevelCount(c.width, c.height), c.levels);

        std::map<std::string, std::pair<int, int>> expected;  // path: tile width, height
        int width = c.width, height = c.height;
        for (int level = c.levels - 1; level >= 0; --level) {
            // A tile spans its own 8 pixels and 1 more towards each neighbour.
            const auto span = [&](int index, int side) {
                const int tiles = (side + 7) / 8;
                return std::min(8, side - 8 * index) + (index > 0) + (index + 1 < tiles);
            };
            for (int row = 0; row * 8 < height; ++row) {
                for (int column = 0; column * 8 < width; ++column) {
                    expected[std::to_string(level) + "/" + std::to_string(column) + "_" +
                             std::to_string(row) + ".jpeg"] = {span(column, width),
                                                               span(row, height)};
                }
            }
            width = (width + 1) / 2;
            height = (height + 1) / 2;
        }
        EXPECT_EQ(width, 1);
        EXPECT_EQ(height, 1);
        const auto files = FilesUnder(folder.path() / "levels");
        std::vector<std::string> names, expectedNames;
        for (const auto& [name, bytes] : files) {
            names.push_back(name);
        }
        for (const auto& [name, size] : expected) {
            expectedNames.push_back(name);
        }
        ASSERT_EQ(names, expectedNames);
        for (const auto& [name, size] : expected) {
            Image tile;
            ASSERT_TRUE(decode::DecodeImage(files.at(name), tile)) << name;
            EXPECT_EQ(std::make_pair(tile.width, tile.height), size) << name;
        }
    }
    EXPECT_EQ(DeepZoomDescriptor(11010, 13162, {510, 1, 80}),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<Image xmlns=\"http://schemas.microsoft.com/deepzoom/2008\" Format=\"jpeg\" "
              "Overlap=\"1\" TileSize=\"510\">\n"
              "  <Size Width=\"11010\" Height=\"13162\"/>\n</Image>\n");
}

// Every tile shows its part of its level, and each smaller level the mean of the 2 x 2 pixels
// above it (fewer at an odd edge, rounded half up), checked against a pyramid made here from the
// picture, within what JPEG at its best quality changes of a grey.
TEST(DeepZoomTest, TilesShowTheirPartOfEachLevel) {
    const DeepZoomLayout layout{16, 1, 100};
    for (const auto& [width, height] :
         {std::pair{37, 21}, std::pair{64, 33}, std::pair{5, 40}, std::pair{70, 151}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        TempFolder folder;
        Canvas canvas(width, height);
        DrawGreys(canvas);
        ASSERT_TRUE(Cut(canvas, folder.path(), layout).ok);

        std::vector<int> level(std::size_t(width) * height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                level[std::size_t(y) * width + x] = GreyAt(x, y);
            }
        }
        int w = width, h = height;
        int worst = 0;
        for (int number = DeepZoomLevelCount(width, height) - 1; number >= 0; --number) {
            for (int row = 0; row * 16 < h; ++row) {
                for (int column = 0; column * 16 < w; ++column) {
                    Image tile;
                    const fs::path path =
                        folder.path() / std::to_string(number) /
                        (std::to_string(column) + "_" + std::to_string(row) + ".jpeg");
                    ASSERT_TRUE(decode::DecodeImage(ReadBytes(path), tile)) << path;
                    const int left = std::max(0, column * 16 - 1);
                    const int top = std::max(0, row * 16 - 1);
                    for (int y = 0; y < tile.height; ++y) {
                        for (int x = 0; x < tile.width; ++x) {
                            const int want = level[std::size_t(top + y) * w + left + x];
                            const int got = tile.rgb[(std::size_t(y) * tile.width + x) * 3 + 1];
                            worst = std::max(worst, std::abs(got - want));
                        }
                    }
                }
            }
            const int sw = (w + 1) / 2, sh = (h + 1) / 2;
            std::vector<int> smaller(std::size_t(sw) * sh);
            for (int y = 0; y < sh; ++y) {
                for (int x = 0; x < sw; ++x) {
                    int sum = 0, count = 0;
                    for (int dy = 0; dy < 2 && 2 * y + dy < h; ++dy) {
                        for (int dx = 0; dx < 2 && 2 * x + dx < w; ++dx) {
                            sum += level[std::size_t(2 * y + dy) * w + 2 * x + dx];
                            ++count;
                        }
                    }
                    smaller[std::size_t(y) * sw + x] = (2 * sum + count) / (2 * count);
                }
            }
            level = std::move(smaller);
            w = sw;
            h = sh;
        }
        EXPECT_LE(worst, 1);
    }
}

// The writers hand their rows over in bands of their own (BMP all at once at the end, PNG row by
// row within bands, JPEG by stripes): the tiles are the same whatever the format, cut while the
// picture is written, and the picture is the one written without tiles although the cutting
// gave the canvas's memory back as it went.
TEST(DeepZoomTest, EveryWriterHandsItsRowsToTheTiles) {
    const int width = 700, height = 900;
    const DeepZoomLayout layout{128, 1, 80};
    TempFolder folder;
    Canvas whole(width, height);
    DrawColours(whole);
    ASSERT_TRUE(Cut(whole, folder.path() / "reference", layout).ok);
    const auto reference = FilesUnder(folder.path() / "reference");

    for (const PictureFormat format :
         {PictureFormat::Bmp, PictureFormat::Png, PictureFormat::Jpeg, PictureFormat::Webp}) {
        SCOPED_TRACE(int(format));
        const fs::path tiles = folder.path() / ("tiles" + std::to_string(int(format)));
        const std::string cut = (folder.path() / "cut").string();
        const std::string plain = (folder.path() / "plain").string();
        Canvas canvas(width, height);
        DrawColours(canvas);
        DeepZoomCutter cutter(tiles, layout, 2);
        PictureSettings settings{format};
        settings.threads = 2;
        settings.follower = &cutter;
        ASSERT_TRUE(SavePictureReleasingCanvas(canvas, settings, cut).ok);
        ASSERT_TRUE(cutter.Result().ok) << cutter.Result().reason;
        EXPECT_TRUE(FilesUnder(tiles) == reference);

        Canvas again(width, height);
        DrawColours(again);
        settings.follower = nullptr;
        ASSERT_TRUE(SavePicture(again, settings, plain).ok);
        EXPECT_TRUE(ReadBytes(cut) == ReadBytes(plain));
    }
}

// A picture that fails stops the cutting at the rows it had, and a folder that cannot be made
// stops it before it begins: neither waits for rows that never come, and both say so.
TEST(DeepZoomTest, AFailureEndsTheCuttingAndSaysWhy) {
    TempFolder folder;
    Canvas canvas(300, 200);
    DrawColours(canvas);
    {
        DeepZoomCutter cutter(folder.path() / "half", {64, 1, 80}, 2);
        cutter.Begin(canvas);
        cutter.RowsWritten(0, 100);
        cutter.End(false);
        EXPECT_FALSE(cutter.Result().ok);
        EXPECT_TRUE(fs::exists(folder.path() / "half" / "9" / "4_0.jpeg"));
        EXPECT_FALSE(fs::exists(folder.path() / "half" / "9" / "0_1.jpeg"));
    }
    testing::WriteBytes(folder.path() / "file", {'x'});
    DeepZoomCutter cutter(folder.path() / "file" / "levels", {64, 1, 80}, 2);
    cutter.Begin(canvas);
    cutter.RowsWritten(0, 200);
    cutter.End(true);
    EXPECT_FALSE(cutter.Result().ok);
    EXPECT_NE(cutter.Result().reason.find("levels"), std::string::npos) << cutter.Result().reason;
}

}  // namespace
}  // namespace picture
