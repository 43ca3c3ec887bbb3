// A mosaic's faces are read once and kept for all their cells: the picture is the same whether
// every face is kept, some are, or none is (each then read again where it is drawn).

#include "picture/mosaic/mosaic_drawing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>

#include "picture/canvas.h"
#include "picture/image_registry.h"
#include "tests/picture/test_pictures.h"

namespace picture::mosaic {
namespace {

using testing::EncodeJpeg;
using testing::Rgb;

// Two-coloured faces of 30 pixels, one member (the last) without a picture.
class Members {
  public:
    explicit Members(int count) {
        std::mt19937 random(5);
        std::uniform_int_distribution<int> byte(0, 255);
        for (int i = 0; i + 1 < count; ++i) {
            const Rgb left{std::uint8_t(byte(random)), std::uint8_t(byte(random)), 40};
            const Rgb right{90, std::uint8_t(byte(random)), std::uint8_t(byte(random))};
            ids.push_back(LoadImageBytes(
                EncodeJpeg(30, 30, [&](int x, int) { return x < 15 ? left : right; })));
        }
        ids.push_back(0);
    }
    ~Members() {
        for (int id : ids) {
            UnloadImage(id);
        }
    }

    // The faces as the drawing asks for them, counting the asks.
    MosaicFaces Faces() {
        return {.count = ids.size(), .acquire = [this](std::size_t member) {
                    ++asked;
                    return ids[member];
                }};
    }

    std::vector<int> ids;
    std::atomic<int> asked{0};
};

// A target of four colour bands.
Image Bands() {
    Image target{40, 40, std::vector<std::uint8_t>(40 * 40 * 3)};
    for (std::size_t i = 0; i < target.rgb.size(); i += 3) {
        const int band = int(i / 3 % 40) / 10;
        target.rgb[i] = std::uint8_t(60 * band);
        target.rgb[i + 1] = std::uint8_t(200 - 40 * band);
        target.rgb[i + 2] = 120;
    }
    return target;
}

std::vector<std::uint8_t> Pixels(const Canvas& canvas) {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < canvas.Height(); ++y) {
        pixels.insert(pixels.end(), canvas.Row(y), canvas.Row(y) + canvas.Width() * 3);
    }
    return pixels;
}

TEST(MosaicDrawing, KeptFacesDrawTheSamePictureAndAreReadOnce) {
    constexpr int kMembers = 12, kSize = 9;
    const Image target = Bands();
    MosaicLook look;
    look.target = &target;
    look.help = {.shift = 40, .blend = 20};
    look.plan.repeat = 3;
    look.plan.distance = 2;
    look.size = kSize;
    look.missing = MissingFace::Placeholder;
    const std::uint64_t faceBytes = kSize * kSize * 3;

    std::vector<std::uint8_t> everyFaceKept;
    // Room for every face, for the first six and for none. A member without a picture (the
    // last) is never kept; a face not kept is asked for again at each of its cells.
    for (const std::size_t room : {std::size_t(kMembers), std::size_t(6), std::size_t(0)}) {
        const std::uint64_t keptBytes = room == 0 ? faceBytes - 1 : room * faceBytes;
        Members members(kMembers);
        const MosaicFaces faces = members.Faces();
        const ReadFaces read = ReadFaceColours(look, faces, 2, {}, keptBytes);
        EXPECT_EQ(members.asked.load(), kMembers) << room;
        const std::optional<MosaicLayout> layout = LayOutMosaic(look, read.placed.size());
        ASSERT_TRUE(layout);
        const MosaicPlan plan = PlaceFaces(look, *layout, read);
        Canvas canvas(plan.grid.columns * kSize, plan.grid.rows * kSize);
        DrawMosaic(canvas, look, plan, read, faces, MosaicCells(plan.grid, kSize), 2, {});
        int cellsNotKept = 0;
        for (std::size_t member = 0; member < kMembers; ++member) {
            EXPECT_EQ(read.kept.Face(member) != nullptr, member < room && member + 1 < kMembers);
            if (member >= room || member + 1 == kMembers) {
                cellsNotKept += int(plan.cellsOfFace[member].size());
            }
        }
        EXPECT_GE(cellsNotKept, 3);
        EXPECT_EQ(members.asked.load() - kMembers, cellsNotKept) << room;
        if (everyFaceKept.empty()) {
            everyFaceKept = Pixels(canvas);
        } else {
            EXPECT_TRUE(Pixels(canvas) == everyFaceKept) << room;
        }
    }
}

}  // namespace
}  // namespace picture::mosaic
