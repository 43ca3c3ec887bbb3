#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "picture/canvas.h"
#include "picture/grid/banded_drawing.h"
#include "picture/image.h"
#include "picture/mosaic/cell_colours.h"
#include "picture/mosaic/fill_shape.h"
#include "picture/mosaic/kept_faces.h"
#include "picture/mosaic/mosaic_plan.h"
#include "picture/style/styled_layout.h"

namespace picture::mosaic {

// Where a mosaic's faces come from: each member's registered picture (0: none), asked for
// from any thread around each use and given back after it.
struct MosaicFaces {
    std::size_t count = 0;
    std::function<int(std::size_t member)> acquire;
    std::function<void(std::size_t member, int id)> release = [](std::size_t, int) {};
};

// What a mosaic looks like, apart from its faces.
struct MosaicLook {
    const Image* target = nullptr;     // the picture the faces make up; null: member order
    const FillShape* shape = nullptr;  // the faces only inside it; null: the whole grid
    ColourHelp help;
    PlanOptions plan;
    int size = 100;  // a cell's side in pixels
    MissingFace missing = MissingFace::White;
    std::uint8_t background[3] = {255, 255, 255};  // RGB
};

// The grid a mosaic of `count` faces takes, and the cells of its shape; none when the shape
// holds them in no grid.
struct MosaicLayout {
    MosaicGrid grid;
    std::optional<ShapeGrid> shape;
};
std::optional<MosaicLayout> LayOutMosaic(const MosaicLook& look, std::size_t count);

// The faces that get a cell (all but those without a picture when these are left out), in
// member order, with their colours when there is a target to match, as drawn in a cell.
struct ReadFaces {
    std::vector<std::size_t> placed;
    FeatureTable features{0};
    KeptFaces kept;  // by member: the faces with a picture that the allowance holds
};

// Reads every face once, on `threads` threads, keeping those it has room for (`keptBytes` at
// most) to be drawn without reading them again; `faceRead` is told after each, from any thread.
ReadFaces ReadFaceColours(const MosaicLook& look, const MosaicFaces& faces, int threads,
                          const std::function<void()>& faceRead,
                          std::uint64_t keptBytes = KeptFacesAllowance());

// Places the read faces on `layout`: matched to the target, or in member order without one.
MosaicPlan PlaceFaces(const MosaicLook& look, const MosaicLayout& layout, const ReadFaces& read);

// The planned cells as the drawing and the writer see them, row by row.
std::vector<DrawCall> MosaicCells(const MosaicGrid& grid, int size);

// Draws every cell of `cells` (from MosaicCells) into `canvas`, which is the plan's grid
// times the cell size, on `threads` threads, the faces not kept in `read` asked for again;
// `cellDone` is told each cell's index once it is drawn, from any thread, so the rows above can be
// written meanwhile.
void DrawMosaic(Canvas& canvas, const MosaicLook& look, const MosaicPlan& plan,
                const ReadFaces& read, const MosaicFaces& faces, const std::vector<DrawCall>& cells,
                int threads, const std::function<void(std::size_t cell)>& cellDone);

}  // namespace picture::mosaic
