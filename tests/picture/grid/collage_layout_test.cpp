/*
 * Drives LayoutCollage with per-row and size strings and a list of avatar ids, then checks the
 * result through a view that records every DrawImage call. Parameterised cases check the window,
 * view and canvas sizes and each cell's position, including zero, negative, unparsable and
 * oversized inputs. The pixel tests draw real loaded JPEGs. They check that missing avatars leave
 * white cells, that a second layout on the same canvas matches one on a fresh canvas, and, in a
 * child process, that an unaffordable canvas keeps its size and stops drawing.
 */
#include "picture/grid/collage_layout.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "picture/canvas.h"
#include "picture/grid/canvas_view.h"
#include "picture/image_registry.h"
#include "tests/picture/test_pictures.h"

namespace picture {
namespace {

using testing::Rgb;

// The id and top-left corner of one DrawImage call; the defaulted == lets ASSERT_EQ compare cells
// directly.
struct Cell {
    int id, x, y;
    bool operator==(const Cell&) const = default;
};

// The headless view, noting where each avatar went.
class RecordingView : public CanvasView {
  public:
    using CanvasView::CanvasView;
    // Every cell must be square. The call is recorded and then still forwarded, so the canvas gets
    // drawn as well.
    bool DrawImage(int id, int x, int y, int width, int height) override {
        EXPECT_EQ(width, height);
        cells.push_back({id, x, y});
        return CanvasView::DrawImage(id, x, y, width, height);
    }
    std::vector<Cell> cells;
};

// Ids(3) gives "1", "2", "3", and a count of 0 gives an empty list.
web::TextList Ids(int count, int first = 1) {
    web::TextList ids;
    for (int i = 0; i < count; ++i) {
        ids.push_back(std::to_string(first + i));
    }
    return ids;
}

struct LayoutCase {
    const char* name;
    int count;
    const char* perRow;
    const char* size;
    int width, height;  // of window and canvas
    int cellsPerRow;    // where the cells go: 0 when every cell falls off the canvas
    int cellSize;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, SizesWindowAndCanvasAndPlacesEveryCell) {
    const LayoutCase& c = GetParam();
    Canvas canvas(kFormCanvasWidth, kFormCanvasHeight);
    RecordingView view(canvas);
    LayoutCollage(c.perRow, c.size, Ids(c.count), view);

    EXPECT_EQ(view.ReadWindowWidth(), c.width);
    EXPECT_EQ(view.ReadCanvasWidth(), c.width);
    EXPECT_EQ(view.CanvasHeight(), c.height);
    // The canvas never drops below 1 in either dimension, so an expected width or height of 0
    // means the canvas measures 1.
    EXPECT_EQ(canvas.Width(), std::max(c.width, 1));
    EXPECT_EQ(canvas.Height(), std::max(c.height, 1));

    // One DrawImage per id is expected even when the computed width is 0.
    ASSERT_EQ(view.cells.size(), std::size_t(c.count));
    for (int i = 0; i < c.count && c.cellsPerRow > 0; ++i) {
        // Cells fill rows left to right. In TwentyFive, cell 12 with 10 per row and size 100 sits
        // at x = 2 * 100 = 200, y = 1 * 100 = 100.
        const Cell expected{i + 1, i % c.cellsPerRow * c.cellSize, i / c.cellsPerRow * c.cellSize};
        ASSERT_EQ(view.cells[std::size_t(i)], expected) << "cell " << i;
    }
    // With no usable grid, positions are not pinned down; each cell only has to fall off the
    // canvas, or have no positive size.
    if (c.cellsPerRow == 0) {
        for (const Cell& cell : view.cells) {
            const bool offCanvas = cell.x >= c.width || cell.y >= c.height;
            EXPECT_TRUE(offCanvas || c.cellSize <= 0) << cell.x << "," << cell.y;
        }
    }
}

// TallerThanTheLimit would need 400 rows of 100 and expects the height cut to kMaxExtent.
// WiderThanTheLimit's expected 326 cells per row is the width cut counterpart. In
// ProductBeyondInt, 100000 * 100000 exceeds int, giving width 0 and height kMaxExtent.
INSTANTIATE_TEST_SUITE_P(
    Grids, LayoutTest,
    ::testing::Values(LayoutCase{"TwentyFive", 25, "10", "100", 1000, 300, 10, 100},
                      LayoutCase{"TwentyFillTwoRows", 20, "10", "100", 1000, 200, 10, 100},
                      LayoutCase{"ThreeInOneRow", 3, "10", "50", 500, 50, 10, 50},
                      LayoutCase{"NoAvatars", 0, "10", "100", 1000, 0, 10, 100},
                      LayoutCase{"PerRowZero", 5, "0", "100", 0, 0, 0, 100},
                      LayoutCase{"PerRowNotANumber", 5, "abc", "100", 0, 0, 0, 100},
                      LayoutCase{"PerRowZeroNoAvatars", 0, "0", "100", 0, 0, 0, 100},
                      LayoutCase{"SizeZero", 5, "10", "0", 0, 0, 0, 0},
                      LayoutCase{"NegativeSize", 5, "10", "-20", 0, 0, 0, -20},
                      LayoutCase{"FullWidthDigits", 7, "\xA3\xB3", " 20px", 60, 60, 3, 20},
                      LayoutCase{"TallerThanTheLimit", 400, "1", "100", 100, kMaxExtent, 1, 100},
                      LayoutCase{"WiderThanTheLimit", 800, "400", "100", kMaxExtent, 200, 326, 100},
                      LayoutCase{"ProductBeyondInt", 2, "100000", "100000", 0, kMaxExtent, 0,
                                 100000}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs in a child process, so the address-space limit binds nothing else. The grid's height
// asks for some 3 GB.
[[noreturn]] void LayOutUnderAMemoryLimit(int avatar) {
    Canvas canvas(kFormCanvasWidth, kFormCanvasHeight);
    RecordingView view(canvas);
    // Soft and hard address-space limits of 1 << 30 bytes, far below what a 32627-pixel-per-cell
    // grid needs.
    const rlimit limit{1u << 30, 1u << 30};
    setrlimit(RLIMIT_AS, &limit);
    LayoutCollage("1", "32627", {std::to_string(avatar), std::to_string(avatar)}, view);
    // The canvas must still have the width set for the grid and the form's original height, since
    // the taller buffer could not be obtained.
    const bool kept = canvas.Width() == kMaxExtent && canvas.Height() == kFormCanvasHeight;
    // Only the first of the two cells was drawn, and the view now refuses to take a picture.
    const bool stopped = view.cells.size() == 1 && !view.CanTakePicture();
    // The exit code carries the verdict back to EXPECT_EXIT in the parent.
    std::exit(kept && stopped ? 0 : 1);
}

class LayoutPixelTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The blue picture is 7 x 9, so it must be scaled, not just copied, to fill a square cell.
        red_ = LoadImageBytes(testing::SolidJpeg(30, 30, kRed));
        blue_ = LoadImageBytes(testing::SolidJpeg(7, 9, kBlue));
    }
    static void TearDownTestSuite() {
        UnloadImage(red_);
        UnloadImage(blue_);
    }

    // Pixels are stored blue, green, red, so p[2] is compared with red. The tolerance of 3 allows
    // for JPEG loss.
    static bool CellIs(const Canvas& canvas, int cellX, int cellY, int size, Rgb colour) {
        for (int y = cellY * size; y < (cellY + 1) * size; ++y) {
            for (int x = cellX * size; x < (cellX + 1) * size; ++x) {
                const std::uint8_t* p = canvas.Row(y) + x * 3;
                if (std::abs(p[2] - colour.r) > 3 || std::abs(p[1] - colour.g) > 3 ||
                    std::abs(p[0] - colour.b) > 3) {
                    return false;
                }
            }
        }
        return true;
    }

    static constexpr Rgb kRed{230, 30, 20};
    static constexpr Rgb kBlue{20, 40, 210};
    static constexpr Rgb kWhite{255, 255, 255};
    // An id of 0 means loading failed, which each test asserts against first.
    static inline int red_ = 0;
    static inline int blue_ = 0;
};

TEST_F(LayoutPixelTest, AMissingAvatarKeepsItsCellWhite) {
    ASSERT_NE(red_, 0);
    ASSERT_NE(blue_, 0);
    Canvas canvas(kFormCanvasWidth, kFormCanvasHeight);
    CanvasView view(canvas);
    // Clearing first gives white wherever nothing is drawn.
    view.Clear();
    // The first id with no registered image stands as an avatar that cannot be found.
    int unknownId = 1;
    while (FindImage(unknownId)) {
        ++unknownId;
    }
    const std::string unknown = std::to_string(unknownId);
    // Five ids at 3 per row and size 20 give a 60 x 40 grid. Id "0", the unknown id and the unused
    // sixth cell must all stay white.
    LayoutCollage("3", "20",
                  {std::to_string(red_), "0", std::to_string(blue_), unknown, std::to_string(red_)},
                  view);
    ASSERT_EQ(canvas.Width(), 60);
    ASSERT_EQ(canvas.Height(), 40);
    EXPECT_TRUE(CellIs(canvas, 0, 0, 20, kRed));
    EXPECT_TRUE(CellIs(canvas, 1, 0, 20, kWhite));
    EXPECT_TRUE(CellIs(canvas, 2, 0, 20, kBlue));
    EXPECT_TRUE(CellIs(canvas, 0, 1, 20, kWhite));
    EXPECT_TRUE(CellIs(canvas, 1, 1, 20, kRed));
    EXPECT_TRUE(CellIs(canvas, 2, 1, 20, kWhite));
}

TEST_F(LayoutPixelTest, ASecondPreviewShowsNoTraceOfTheFirst) {
    ASSERT_NE(red_, 0);
    const web::TextList ids(6, std::to_string(red_));
    Canvas canvas(kFormCanvasWidth, kFormCanvasHeight);
    CanvasView view(canvas);
    view.Clear();
    LayoutCollage("6", "10", ids, view);
    // The second layout has 2 per row over 3 ids, giving 20 x 20. Cell (1,1) must be white, not
    // red left over from the six-cell layout.
    view.Clear();
    LayoutCollage("2", "10", web::TextList(ids.begin(), ids.begin() + 3), view);

    Canvas fresh(kFormCanvasWidth, kFormCanvasHeight);
    CanvasView freshView(fresh);
    LayoutCollage("2", "10", web::TextList(ids.begin(), ids.begin() + 3), freshView);
    ASSERT_EQ(canvas.Width(), fresh.Width());
    ASSERT_EQ(canvas.Height(), fresh.Height());
    for (int y = 0; y < canvas.Height(); ++y) {
        // Whole rows up to Stride are compared, so padding bytes must match a fresh canvas too.
        ASSERT_EQ(std::memcmp(canvas.Row(y), fresh.Row(y), std::size_t(canvas.Stride())), 0);
    }
    EXPECT_TRUE(CellIs(canvas, 1, 1, 10, kWhite));
}

// The canvas cannot get memory for the grid: it keeps its size and nothing more is drawn.
TEST_F(LayoutPixelTest, ACanvasTooLargeForMemoryDrawsNothingFurther) {
    ASSERT_NE(red_, 0);
#ifdef MOSARO_SANITIZED
    GTEST_SKIP() << "an address-space limit cannot bind a sanitizer's allocator";
#endif
    // EXPECT_EXIT runs the function in a child, so the memory limit never reaches the test
    // process.
    EXPECT_EXIT(LayOutUnderAMemoryLimit(red_), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace picture
