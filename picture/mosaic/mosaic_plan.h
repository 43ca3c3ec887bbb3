#pragma once

#include <cstddef>
#include <vector>

#include "picture/canvas.h"
#include "picture/image.h"
#include "picture/mosaic/cell_colours.h"
#include "picture/mosaic/cell_features.h"
#include "picture/mosaic/mosaic_grid.h"
#include "picture/style/placeholder_face.h"

namespace picture::mosaic {

// What a cell of the mosaic shows besides a face.
inline constexpr int kTargetCell = -1;      // the target itself: a cell left over
inline constexpr int kBackgroundCell = -2;  // the background: outside the shape

struct PlanOptions {
    int perRow = 0;    // columns; 0: from the target's proportions
    int repeat = 1;    // each face in up to this many cells
    int distance = 3;  // copies of a face at least this many cells apart (see RepeatRule)
    // The first members (the top of the ranking) in the middle: the faces are matched in four
    // groups in member order, each within the ring of cells around the centre that follows the
    // last group's.
    bool rankToCentre = false;
    // The colour help's shift (ColourHelp::shift): what it moves of a face's mean colour does
    // not count against the face where it goes.
    int shift = 0;
};

// Where every face goes.
struct MosaicPlan {
    MosaicGrid grid;
    std::vector<int> faceOfCell;                // a face's index, kTargetCell or kBackgroundCell
    std::vector<std::vector<int>> cellsOfFace;  // each face's cells, in grid order
};

// Places `faces.Count()` faces on a grid of the target's proportions holding every face
// `repeat` times, matched to the target as AssignFaces does. Cells left over (fewer than a row)
// show the target itself.
MosaicPlan PlanMosaic(const FeatureTable& faces, const Image& target, const PlanOptions& options);

// The same inside a shape: `grid` is given, and only the cells marked in `inside` take faces
// (at least as many as there are faces); the rest are background.
MosaicPlan PlanInside(const FeatureTable& faces, const Image& target, const MosaicGrid& grid,
                      const std::vector<bool>& inside, const PlanOptions& options);

// How a planned cell is drawn.
struct CellLook {
    int size = 1;                   // pixels square
    const Image* target = nullptr;  // for the colour help and the cells left over; null: none
    ColourHelp help;
    std::uint8_t background[3] = {255, 255, 255};  // RGB
    const PlaceholderFace* missing = nullptr;      // a face without a picture; null: white
};

// Draws cell `cell` of the plan at its place on the canvas: the face with the colour help, the
// target, or the background. The face is `keptFace` when given (BGR rows of the cell's size,
// as KeptFaces holds them), else the registered image `faceImage` (0: none).
void DrawPlannedCell(Canvas& canvas, const MosaicPlan& plan, int cell, int faceImage,
                     const CellLook& look, const std::uint8_t* keptFace = nullptr);

}  // namespace picture::mosaic
