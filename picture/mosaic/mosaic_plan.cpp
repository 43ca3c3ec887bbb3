/*
 * Builds a MosaicPlan saying, for each grid cell, which face it shows or whether it shows the
 * target or the background. Face and cell colour features, both reduced by LessShiftedMean, go to
 * AssignFaces; with repeats they are laid out on the whole grid so the repeat rule can measure
 * distances between cells. Match can split the faces into four rank groups, earlier groups taking
 * the cells nearest the centre. DrawPlannedCell then paints one cell from the plan: a kept face, a
 * freshly drawn one, a placeholder, white, the target or the background.
 */
#include "picture/mosaic/mosaic_plan.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "picture/mosaic/face_assignment.h"
#include "picture/mosaic/lab_colour.h"

namespace picture::mosaic {
namespace {

constexpr int kRankGroups = 4;

// The faces, each repeated `repeat` times, with their sources.
FeatureTable Copies(const FeatureTable& faces, std::span<const int> chosen, int repeat,
                    std::vector<int>& source) {
    // Copies are grouped by face: copy k comes from chosen[k / repeat], and `source` maps the
    // assignment's copy numbers back to faces.
    FeatureTable copies(chosen.size() * std::size_t(repeat));
    source.clear();
    std::size_t at = 0;
    for (int face : chosen) {
        for (int copy = 0; copy < repeat; ++copy, ++at) {
            std::copy_n(faces.At(std::size_t(face)), kFeatureLength, copies.At(at));
            source.push_back(face);
        }
    }
    return copies;
}

// The features as a shift of `share` of the way to another mean colour leaves their differences:
// each part less that share of the mean of all parts (in linear light, as the shift takes it).
// A face and a cell so changed differ where the shifted face would differ from the cell.
void LessShiftedMean(FeatureTable& table, float share) {
    if (share <= 0) {
        return;
    }
    // Features hold every part's L, then every part's a, then every part's b, kParts values per
    // channel.
    constexpr int kParts = kFeatureGrid * kFeatureGrid;
    for (std::size_t i = 0; i < table.Count(); ++i) {
        float* features = table.At(i);
        LinearRgb sum;
        for (int part = 0; part < kParts; ++part) {
            // Parts are averaged in linear light, not in Lab, and the mean converted back once.
            const LinearRgb linear =
                LabToLinear({features[part], features[kParts + part], features[2 * kParts + part]});
            sum.r += linear.r;
            sum.g += linear.g;
            sum.b += linear.b;
        }
        const Lab mean = LinearToLab({sum.r / kParts, sum.g / kParts, sum.b / kParts});
        for (int part = 0; part < kParts; ++part) {
            // The same Lab amount comes off every part, so differences within a face stay and only
            // its overall level moves: with share 0.5 and mean L 60, each L drops by 30.
            features[part] -= share * mean.l;
            features[kParts + part] -= share * mean.a;
            features[2 * kParts + part] -= share * mean.b;
        }
    }
}

// Matches the chosen faces (each `repeat` times) to the chosen cells of the plan's grid.
void MatchInto(MosaicPlan& plan, const FeatureTable& faces, std::span<const int> chosenFaces,
               std::span<const int> chosenCells, const Image& target, const PlanOptions& options) {
    std::vector<int> source;
    FeatureTable copies = Copies(faces, chosenFaces, options.repeat, source);
    FeatureTable cells = TargetFeatures(target, plan.grid, chosenCells);
    // The shift is a percentage: 30 becomes 0.3, and values outside 0..100 are clamped.
    const float share = std::clamp(options.shift, 0, 100) / 100.0f;
    LessShiftedMean(copies, share);
    LessShiftedMean(cells, share);
    RepeatRule rule;
    // With one copy each there is no rule, and AssignFaces works on the chosen cells directly.
    if (options.repeat > 1) {
        rule.source = source;
        rule.columns = plan.grid.columns;
        rule.distance = options.distance;
    }
    // The rule's distances are counted on the whole grid: the cells' own numbers go with them.
    Placement placement;
    if (rule.source.empty()) {
        placement = AssignFaces(copies, cells);
    } else {
        // Features sit at their grid positions so indices equal cell numbers, which the rule
        // measures with `columns`.
        FeatureTable gridCells(plan.grid.Cells());
        std::vector<bool> chosen(plan.grid.Cells(), false);
        for (std::size_t i = 0; i < chosenCells.size(); ++i) {
            std::copy_n(cells.At(i), kFeatureLength, gridCells.At(std::size_t(chosenCells[i])));
            chosen[std::size_t(chosenCells[i])] = true;
        }
        // Cells outside the choice are kept from every face by a cost no face would pay.
        if (chosenCells.size() < plan.grid.Cells()) {
            for (std::size_t cell = 0; cell < plan.grid.Cells(); ++cell) {
                if (!chosen[cell]) {
                    std::fill_n(gridCells.At(cell), kFeatureLength, 1e6f);
                }
            }
        }
        const Placement whole = AssignFaces(copies, gridCells, rule);
        placement.reserve(chosenCells.size());
        for (int cell : chosenCells) {
            // Back from whole-grid order to the order of chosenCells.
            placement.push_back(whole[std::size_t(cell)]);
        }
    }
    for (std::size_t i = 0; i < chosenCells.size(); ++i) {
        const int copy = placement[i];
        // A negative copy means the cell got no face; it then shows the target.
        plan.faceOfCell[std::size_t(chosenCells[i])] =
            copy >= 0 ? source[std::size_t(copy)] : kTargetCell;
    }
}

void Match(MosaicPlan& plan, const FeatureTable& faces, std::vector<int> cells, const Image& target,
           const PlanOptions& options) {
    std::vector<int> all(faces.Count());
    std::iota(all.begin(), all.end(), 0);
    // Fewer than four faces cannot make four groups, so they are matched in one go.
    if (!options.rankToCentre || faces.Count() < std::size_t(kRankGroups)) {
        MatchInto(plan, faces, all, cells, target, options);
        return;
    }
    // Nearest the centre first; each group of faces takes its share of the cells in that order.
    const double middleX = (plan.grid.columns - 1) / 2.0, middleY = (plan.grid.rows - 1) / 2.0;
    const auto distance = [&](int cell) {
        const double dx = cell % plan.grid.columns - middleX;
        const double dy = cell / plan.grid.columns - middleY;
        return dx * dx + dy * dy;
    };
    // A stable sort keeps cells at equal distance in cell-number order.
    std::stable_sort(cells.begin(), cells.end(),
                     [&](int x, int y) { return distance(x) < distance(y); });
    std::size_t firstFace = 0, firstCell = 0;
    for (int group = 1; group <= kRankGroups; ++group) {
        // Group g ends at the g-th quarter of the faces: 10 faces give groups of 2, 3, 2 and 3.
        const std::size_t endFace = faces.Count() * std::size_t(group) / kRankGroups;
        // Each group takes as many cells as its copies need; the last takes all that remain, spare
        // cells included.
        const std::size_t endCell =
            group == kRankGroups ? cells.size()
                                 : firstCell + (endFace - firstFace) * std::size_t(options.repeat);
        MatchInto(plan, faces, std::span(all).subspan(firstFace, endFace - firstFace),
                  std::span(cells).subspan(firstCell, endCell - firstCell), target, options);
        firstFace = endFace;
        firstCell = endCell;
    }
}

// Inverts faceOfCell into each face's cells, in increasing cell order; negative entries are
// skipped.
void ListCellsOfFaces(MosaicPlan& plan, std::size_t faces) {
    plan.cellsOfFace.assign(faces, {});
    for (std::size_t cell = 0; cell < plan.faceOfCell.size(); ++cell) {
        if (plan.faceOfCell[cell] >= 0) {
            plan.cellsOfFace[std::size_t(plan.faceOfCell[cell])].push_back(int(cell));
        }
    }
}

}  // namespace

MosaicPlan PlanMosaic(const FeatureTable& faces, const Image& target, const PlanOptions& options) {
    MosaicPlan plan;
    const double aspect = target.height > 0 ? double(target.width) / target.height : 1.0;
    // The grid is sized for every copy; repeat below 1 counts as 1.
    plan.grid = ChooseGrid(faces.Count() * std::size_t(std::max(options.repeat, 1)), aspect,
                           options.perRow);
    plan.faceOfCell.assign(plan.grid.Cells(), kTargetCell);
    std::vector<int> cells(plan.grid.Cells());
    std::iota(cells.begin(), cells.end(), 0);
    PlanOptions adjusted = options;
    adjusted.repeat = std::max(options.repeat, 1);
    // Copies fill the cells there are: with --per-row the grid may hold fewer.
    while (adjusted.repeat > 1 && faces.Count() * std::size_t(adjusted.repeat) > cells.size()) {
        --adjusted.repeat;
    }
    // With more faces than cells nothing is matched, and every cell keeps showing the target.
    if (faces.Count() <= cells.size()) {
        Match(plan, faces, std::move(cells), target, adjusted);
    }
    ListCellsOfFaces(plan, faces.Count());
    return plan;
}

MosaicPlan PlanInside(const FeatureTable& faces, const Image& target, const MosaicGrid& grid,
                      const std::vector<bool>& inside, const PlanOptions& options) {
    MosaicPlan plan;
    plan.grid = grid;
    plan.faceOfCell.assign(grid.Cells(), kBackgroundCell);
    std::vector<int> cells;
    // Stops at the shorter of grid and mask, so cells beyond a short mask stay background.
    for (std::size_t cell = 0; cell < grid.Cells() && cell < inside.size(); ++cell) {
        if (inside[cell]) {
            cells.push_back(int(cell));
            // Inside cells start as target cells, so one left without a face draws its part of the
            // target.
            plan.faceOfCell[cell] = kTargetCell;
        }
    }
    PlanOptions once = options;
    // Inside a shape each face is used once, whatever repeat asks.
    once.repeat = 1;
    // With fewer inside cells than faces nothing is matched, and every inside cell shows the
    // target.
    if (faces.Count() <= cells.size()) {
        Match(plan, faces, std::move(cells), target, once);
    }
    ListCellsOfFaces(plan, faces.Count());
    return plan;
}

void DrawPlannedCell(Canvas& canvas, const MosaicPlan& plan, int cell, int faceImage,
                     const CellLook& look, const std::uint8_t* keptFace) {
    const int size = look.size;
    const int x = (cell % plan.grid.columns) * size, y = (cell / plan.grid.columns) * size;
    const int shows = plan.faceOfCell[std::size_t(cell)];
    // With no target the empty image gives zero-sized regions, and target cells fall through to
    // the background.
    const Image empty;
    const Image& target = look.target != nullptr ? *look.target : empty;
    const Region region = CellRegion(target, plan.grid, cell);
    // Takes RGB and writes BGR, the canvas's order.
    const auto fill = [&](const std::uint8_t rgb[3]) {
        for (int row = y; row < y + size; ++row) {
            std::uint8_t* p = canvas.Row(row) + std::size_t(x) * 3;
            for (int i = 0; i < size; ++i, p += 3) {
                p[0] = rgb[2];
                p[1] = rgb[1];
                p[2] = rgb[0];
            }
        }
    };
    if (shows >= 0) {
        static constexpr std::uint8_t kWhite[3] = {255, 255, 255};
        // Kept pixels are already BGR at cell size, so their rows are copied straight in.
        if (keptFace != nullptr) {
            const std::size_t row = std::size_t(size) * 3;
            for (int i = 0; i < size; ++i) {
                std::copy_n(keptFace + std::size_t(i) * row, row,
                            canvas.Row(y + i) + std::size_t(x) * 3);
            }
        } else if (faceImage != 0) {
            canvas.DrawImage(faceImage, x, y, size, size);
        } else if (look.missing != nullptr) {
            for (int row = 0; row < size; ++row) {
                look.missing->CopyRow(row, 0, size, canvas.Row(y + row) + std::size_t(x) * 3);
            }
        } else {
            fill(kWhite);
        }
        // Colour help runs on every face cell, however its face was drawn.
        HelpCellColours(canvas, x, y, size, target, region, look.help);
    } else if (shows == kTargetCell && target.width > 0) {
        DrawTargetPart(canvas, x, y, size, target, region);
    } else {
        fill(look.background);
    }
}

}  // namespace picture::mosaic
