// The mosaic's faces drawn on a canvas look like the target: more than in member order or as a
// greedy placement leaves them, and the colour help brings them nearer still.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "picture/canvas.h"
#include "picture/image_registry.h"
#include "picture/mosaic/face_assignment.h"
#include "picture/mosaic/mosaic_plan.h"
#include "picture/mosaic/mosaic_target.h"
#include "tests/picture/test_pictures.h"

namespace picture::mosaic {
namespace {

using testing::EncodeJpeg;
using testing::Rgb;

// Ten by ten cells of eight pixels each. The likeness tests use 100 faces, one a cell, on an 80 x
// 80 target, so each cell covers an 8 x 8 patch of it.
constexpr int kColumns = 10, kRows = 10, kCell = 8;

// A scene: hues across, dark to light downwards, a dark disc in the middle.
Image Scene(int width, int height) {
    // Pixels are packed RGB, row by row, three bytes each. The byte count is computed in size_t so
    // that width * height * 3 is not limited by int.
    Image image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double fx = double(x) / width, fy = double(y) / height;
            const double dx = fx - 0.5, dy = fy - 0.5;
            // The disc holds the points within 0.2 of the centre in fractional coordinates (0.2
            // squared is 0.04), so its size scales with the picture.
            const bool disc = dx * dx + dy * dy < 0.04;
            std::uint8_t* p = image.rgb.data() + (std::size_t(y) * width + x) * 3;
            // Outside the disc no channel reaches 256, because fx and fy stay below 1. Red stays
            // under 60 + 180 + 15 = 255, green under 40 + 200 + 10 = 250 and blue under 50 + 150 +
            // 5 = 205, so the uint8_t casts never wrap.
            p[0] = disc ? 30 : std::uint8_t(60 + 180 * fx * fy + 15);
            p[1] = disc ? 20 : std::uint8_t(40 + 200 * fy * (1 - fx) + 10);
            p[2] = disc ? 60 : std::uint8_t(50 + 150 * (1 - fy) + 5);
        }
    }
    return image;
}

// Faces of two colours each, top and bottom, registered as JPEG files would be.
class Faces {
  public:
    explicit Faces(int count) {
        // The fixed seed makes the face colours the same on every run, and with them every plan
        // and every measured difference.
        std::mt19937 random(21);
        std::uniform_int_distribution<int> byte(0, 255);
        for (int i = 0; i < count; ++i) {
            const Rgb top{std::uint8_t(byte(random)), std::uint8_t(byte(random)),
                          std::uint8_t(byte(random))};
            const Rgb bottom{std::uint8_t(byte(random)), std::uint8_t(byte(random)),
                             std::uint8_t(byte(random))};
            // Each face is a 24 x 24 JPEG whose rows above 12 are `top` and the rest `bottom`,
            // loaded into the registry. The position in ids is the member index that plans refer
            // to.
            ids.push_back(LoadImageBytes(
                EncodeJpeg(24, 24, [&](int, int y) { return y < 12 ? top : bottom; })));
        }
        // One feature row per face, in ids order, taken from each registered image through
        // FindImage.
        features = FeatureTable(ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i) {
            ImageFeatures(*FindImage(ids[i]), features.At(i));
        }
    }
    // Every face this object loaded is unloaded again, so tests that make their own Faces do not
    // share registry entries.
    ~Faces() {
        for (int id : ids) {
            UnloadImage(id);
        }
    }

    std::vector<int> ids;
    FeatureTable features;
};

// A negative faceOfCell entry, such as a spare cell, is passed on as image id 0.
// SolidTargetAndSpareCells expects such a cell to show the target.
Image Drawn(const MosaicPlan& plan, const Faces& faces, const Image& target,
            const ColourHelp& help) {
    Canvas canvas(plan.grid.columns * kCell, plan.grid.rows * kCell);
    for (int cell = 0; cell < int(plan.grid.Cells()); ++cell) {
        const int face = plan.faceOfCell[std::size_t(cell)];
        DrawPlannedCell(canvas, plan, cell, face >= 0 ? faces.ids[std::size_t(face)] : 0,
                        {.size = kCell, .target = &target, .help = help});
    }
    // The canvas is copied out as packed RGB. Each canvas pixel is read as bytes 2, 1, 0, so the
    // canvas keeps blue first.
    Image image{canvas.Width(), canvas.Height(), {}};
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            const std::uint8_t* p = canvas.Row(y) + x * 3;
            image.rgb.insert(image.rgb.end(), {p[2], p[1], p[0]});
        }
    }
    return image;
}

// The mean CIELAB difference of the two pictures reduced to 20 pixels a side, as from afar.
double DistantDifference(const Image& x, const Image& y) {
    // Both pictures are reduced to 20 pixels a side. The loop indexes b with a's offsets, so the
    // two must reduce to the same size, as pictures of equal dimensions do.
    const Image a = Reduced(x, 20), b = Reduced(y, 20);
    double sum = 0;
    for (std::size_t i = 0; i < a.rgb.size(); i += 3) {
        const auto lab = [](const Image& image, std::size_t at) {
            return LinearToLab({SrgbToLinear(image.rgb[at]), SrgbToLinear(image.rgb[at + 1]),
                                SrgbToLinear(image.rgb[at + 2])});
        };
        // Each pixel's sRGB bytes go to linear light and then to CIELAB. The square root of
        // LabDistance2 is that pixel's distance, added into the sum.
        sum += std::sqrt(LabDistance2(lab(a, i), lab(b, i)));
    }
    // The divisor is the pixel count, three bytes per pixel.
    return sum / double(a.rgb.size() / 3);
}

// Only the grid and faceOfCell are filled in, which is enough to draw member order and the greedy
// placement with the same Drawn as the planner's result.
MosaicPlan PlanOf(const std::vector<int>& faceOfCell) {
    MosaicPlan plan;
    plan.grid = {kColumns, kRows};
    plan.faceOfCell = faceOfCell;
    return plan;
}

TEST(MosaicLikeness, AboveMemberOrderAndGreedyAndHelpedByColour) {
    const Faces faces(kColumns * kRows);
    const Image target = Scene(kColumns * kCell, kRows * kCell);
    // With 100 faces and perRow of 10 the grid should be 10 x 10, checked next together with a
    // placement covering every face.
    const MosaicPlan planned = PlanMosaic(faces.features, target, {.perRow = kColumns});
    ASSERT_EQ(planned.grid.rows, kRows);
    ASSERT_TRUE(IsPlacementOfAll(planned.faceOfCell, faces.ids.size()));

    // order is 0 to 99: face i in cell i. It also serves as the list of cells, in reading order,
    // whose target features are taken.
    std::vector<int> order(planned.grid.Cells());
    std::iota(order.begin(), order.end(), 0);
    // Greedy: each cell in reading order takes the closest face still free.
    const FeatureTable cells = TargetFeatures(target, planned.grid, order);
    std::vector<int> greedy;
    std::vector<bool> taken(faces.ids.size(), false);
    // best is -1 only if every face is already taken. With as many faces as cells that cannot
    // happen before the last cell, so the index at the taken update is valid.
    for (std::size_t cell = 0; cell < cells.Count(); ++cell) {
        int best = -1;
        float least = std::numeric_limits<float>::max();
        for (std::size_t face = 0; face < faces.ids.size(); ++face) {
            const float cost = FeatureCost(faces.features.At(face), cells.At(cell));
            // The strict less-than gives ties to the lowest face index, and any finite cost beats
            // the starting float max.
            if (!taken[face] && cost < least) {
                least = cost;
                best = int(face);
            }
        }
        taken[std::size_t(best)] = true;
        greedy.push_back(best);
    }

    // Four drawings are compared: member order, greedy and the planner's match with no colour
    // help, then the match with shift 50 and blend 25.
    const double memberOrder = DistantDifference(Drawn(PlanOf(order), faces, target, {}), target);
    const double greedyDone = DistantDifference(Drawn(PlanOf(greedy), faces, target, {}), target);
    const double matched = DistantDifference(Drawn(planned, faces, target, {}), target);
    const double helped =
        DistantDifference(Drawn(planned, faces, target, {.shift = 50, .blend = 25}), target);
    // The four distances are recorded in the test output so runs can be compared beyond the pass
    // or fail below.
    RecordProperty("member_order", std::to_string(memberOrder));
    RecordProperty("greedy", std::to_string(greedyDone));
    RecordProperty("matched", std::to_string(matched));
    RecordProperty("helped", std::to_string(helped));
    // The matched plan must beat greedy by more than 10%, greedy must beat member order, and the
    // help must cut the matched distance by more than 30%.
    EXPECT_LT(matched, 0.9 * greedyDone);
    EXPECT_LT(greedyDone, memberOrder);
    EXPECT_LT(helped, 0.7 * matched);
}

// With the colour help's shift the faces are matched by what it leaves of their difference (the
// pattern more than the mean colour), which is nearer the target once drawn than the placement
// made as though the faces stayed true.
TEST(MosaicLikeness, MatchingCountsTheShift) {
    const Faces faces(kColumns * kRows);
    const Image target = Scene(kColumns * kCell, kRows * kCell);
    // The nearer the shift takes the faces' means to the target's, the more the pattern counts.
    for (const auto& [shift, atMost] : {std::pair{60, 1.0}, std::pair{100, 0.95}}) {
        // With blend 0 only the shift acts. Both plans are drawn with the same help, so only the
        // placement differs. At shift 60 the aware plan need only win; at 100 it must win by at
        // least 5%.
        const ColourHelp help{.shift = shift, .blend = 0};
        // The unaware plan does not depend on the shift. It is planned again on each pass only to
        // sit beside the aware one.
        const MosaicPlan unaware = PlanMosaic(faces.features, target, {.perRow = kColumns});
        const MosaicPlan aware =
            PlanMosaic(faces.features, target, {.perRow = kColumns, .shift = shift});
        ASSERT_TRUE(IsPlacementOfAll(aware.faceOfCell, faces.ids.size()));
        const double unawareDone = DistantDifference(Drawn(unaware, faces, target, help), target);
        const double awareDone = DistantDifference(Drawn(aware, faces, target, help), target);
        RecordProperty("unaware_" + std::to_string(shift), std::to_string(unawareDone));
        RecordProperty("aware_" + std::to_string(shift), std::to_string(awareDone));
        EXPECT_LT(awareDone, atMost * unawareDone) << shift;
    }
}

TEST(MosaicLikeness, NoHelpLeavesTheFacesTrue) {
    // Four faces on a 16 x 16 target in rows of two give a 2 x 2 grid: cell k is at column k % 2
    // and row k / 2.
    const Faces faces(4);
    const Image target = Scene(16, 16);
    const MosaicPlan plan = PlanMosaic(faces.features, target, {.perRow = 2});
    const Image drawn = Drawn(plan, faces, target, {});
    for (int cell = 0; cell < 4; ++cell) {
        const Image& face = *FindImage(faces.ids[std::size_t(plan.faceOfCell[std::size_t(cell)])]);
        // The reference is the same face drawn alone into an 8 x 8 canvas at the origin. With no
        // help, the mosaic cell must equal it byte for byte once the blue-first order is swapped.
        Canvas alone(kCell, kCell);
        alone.DrawImage(faces.ids[std::size_t(plan.faceOfCell[std::size_t(cell)])], 0, 0, kCell,
                        kCell);
        // The faces are 24 pixels wide, so both drawings scale the same 24 pixels down to 8.
        ASSERT_EQ(face.width, 24);
        const int x0 = (cell % 2) * kCell, y0 = (cell / 2) * kCell;
        for (int y = 0; y < kCell; ++y) {
            for (int x = 0; x < kCell; ++x) {
                const std::uint8_t* want = alone.Row(y) + x * 3;
                const std::uint8_t* got =
                    drawn.rgb.data() + (std::size_t(y0 + y) * drawn.width + x0 + x) * 3;
                ASSERT_EQ(got[0], want[2]);
                ASSERT_EQ(got[1], want[1]);
                ASSERT_EQ(got[2], want[0]);
            }
        }
    }
}

TEST(MosaicLikeness, FullShiftTakesTheMeanToTheTargets) {
    // One face and a 1 x 1 target with default options give a single cell.
    const Faces faces(1);
    // One cell of a solid colour; a full shift brings the face's mean there.
    const Image target{1, 1, {40, 160, 90}};
    const MosaicPlan plan = PlanMosaic(faces.features, target, {});
    const Image drawn = Drawn(plan, faces, target, {.shift = 100});
    // The mean is taken in linear light over the whole 8 x 8 drawn cell and compared in Lab with
    // the target colour. It must come within 2 units.
    const LinearRgb mean = RegionMean(drawn, {0, 0, double(kCell), double(kCell)});
    const Lab got = LinearToLab(mean);
    const Lab want = LinearToLab({SrgbToLinear(40), SrgbToLinear(160), SrgbToLinear(90)});
    EXPECT_LT(std::sqrt(LabDistance2(got, want)), 2.0);
}

TEST(MosaicLikeness, SolidTargetAndSpareCells) {
    const Faces faces(7);
    // The target is 3 x 2, every byte 128.
    const Image solid{3, 2, std::vector<std::uint8_t>(18, 128)};
    // 7 faces in rows of 3: two cells left over, which show the target.
    const MosaicPlan plan = PlanMosaic(faces.features, solid, {.perRow = 3});
    ASSERT_EQ(plan.grid.rows, 3);
    EXPECT_TRUE(IsPlacementOfAll(plan.faceOfCell, 7));
    EXPECT_EQ(std::count(plan.faceOfCell.begin(), plan.faceOfCell.end(), kTargetCell), 2);
    const Image drawn = Drawn(plan, faces, solid, {});
    for (int cell = 0; cell < 9; ++cell) {
        if (plan.faceOfCell[std::size_t(cell)] != kTargetCell) {
            continue;
        }
        // This is the top-left pixel of a spare cell: row (cell / 3) * kCell and column (cell % 3)
        // * kCell. Only the first two channels are checked.
        const std::uint8_t* p =
            drawn.rgb.data() + (std::size_t(cell / 3 * kCell) * drawn.width + cell % 3 * kCell) * 3;
        EXPECT_EQ(p[0], 128);
        EXPECT_EQ(p[1], 128);
    }
}

TEST(MosaicLikeness, GridFollowsTheTargetsProportions) {
    struct Case {
        std::size_t cells;
        double aspect;
        int perRow, columns, rows;
    };
    // With perRow 0 the shape follows the aspect, for example 10000 cells at 2.0 give 141 x 71 =
    // 10011 cells. Extreme aspects are bounded by the count: 50 cells at 1000 give 50 x 1. A given
    // perRow fixes the columns, even 10 for 7 cells.
    for (const Case& c :
         {Case{10000, 1.0, 0, 100, 100}, Case{10000, 2.0, 0, 141, 71}, Case{10000, 0.5, 0, 71, 141},
          Case{7, 1.0, 0, 3, 3}, Case{1, 100.0, 0, 1, 1}, Case{50, 1000.0, 0, 50, 1},
          Case{7, 1.0, 3, 3, 3}, Case{7, 1.0, 10, 10, 1}}) {
        const MosaicGrid grid = ChooseGrid(c.cells, c.aspect, c.perRow);
        EXPECT_EQ(grid.columns, c.columns) << c.cells << " at " << c.aspect;
        EXPECT_EQ(grid.rows, c.rows) << c.cells << " at " << c.aspect;
        // Whatever the shape, the grid holds at least as many cells as asked.
        EXPECT_GE(grid.Cells(), c.cells);
    }
}

TEST(MosaicLikeness, RepeatedFacesNeverSideBySide) {
    const Faces faces(30);
    const Image target = Scene(60, 40);
    // Thirty faces each placed 4 times need 120 cells. With distance 2, two cells of one face must
    // be at least 2 apart by the larger of the column and row differences, so they never touch,
    // even diagonally.
    const MosaicPlan plan = PlanMosaic(faces.features, target, {.repeat = 4, .distance = 2});
    EXPECT_GE(plan.grid.Cells(), 120u);
    for (std::size_t face = 0; face < faces.ids.size(); ++face) {
        EXPECT_EQ(plan.cellsOfFace[face].size(), 4u);
        for (int x : plan.cellsOfFace[face]) {
            for (int y : plan.cellsOfFace[face]) {
                // across and down are the column and row differences of the two cell indices.
                const int across = std::abs(x % plan.grid.columns - y % plan.grid.columns);
                const int down = std::abs(x / plan.grid.columns - y / plan.grid.columns);
                EXPECT_TRUE(x == y || std::max(across, down) >= 2);
            }
        }
    }
}

// The first quarter of the members takes the cells nearest the centre, the last the outermost.
TEST(MosaicLikeness, RankToCentre) {
    const Faces faces(64);
    const Image target = Scene(80, 80);
    // With 64 faces the grid should be 8 x 8. Each face then has one cell, read through
    // cellsOfFace.
    const MosaicPlan plan = PlanMosaic(faces.features, target, {.rankToCentre = true});
    ASSERT_EQ(plan.grid.columns, 8);
    ASSERT_TRUE(IsPlacementOfAll(plan.faceOfCell, 64));
    const auto distance = [&](std::size_t face) {
        const int cell = plan.cellsOfFace[face].front();
        // This is the squared distance of the face's cell from the centre of an 8 x 8 grid, at
        // (3.5, 3.5).
        const double dx = cell % 8 - 3.5, dy = cell / 8 - 3.5;
        return dx * dx + dy * dy;
    };
    // firstFarthest is the largest distance among faces 0 to 15, lastNearest the smallest among
    // faces 48 to 63. The first quarter's farthest cell may be no farther out than the last
    // quarter's nearest.
    double firstFarthest = 0, lastNearest = 1e9;
    for (std::size_t face = 0; face < 16; ++face) {
        firstFarthest = std::max(firstFarthest, distance(face));
        lastNearest = std::min(lastNearest, distance(48 + face));
    }
    EXPECT_LE(firstFarthest, lastNearest);
}

}  // namespace
}  // namespace picture::mosaic
