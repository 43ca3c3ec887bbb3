#pragma once

#include <cstddef>
#include <span>

#include "picture/image.h"
#include "picture/mosaic/cell_features.h"

namespace picture::mosaic {

// The mosaic's cells: `columns` to a row, numbered row by row from the top left.
struct MosaicGrid {
    int columns = 1;
    int rows = 1;

    std::size_t Cells() const { return std::size_t(columns) * std::size_t(rows); }
};

// The grid of square cells nearest the target's proportions (`aspect`, width over height) that
// holds `cells` cells, fewer than a row of them left over; with `perRow` above 0, that many
// columns and the rows they need.
MosaicGrid ChooseGrid(std::size_t cells, double aspect, int perRow = 0);

// The part of the target under a cell, the target stretched over the whole grid.
Region CellRegion(const Image& target, const MosaicGrid& grid, int cell);

// The target's features under the given cells of the grid, in their order.
FeatureTable TargetFeatures(const Image& target, const MosaicGrid& grid,
                            std::span<const int> cells);

}  // namespace picture::mosaic
