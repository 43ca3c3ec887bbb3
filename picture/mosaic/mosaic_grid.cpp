/*
 * Chooses the mosaic's grid from a cell count and an aspect, and maps each cell to the part of the
 * target under it so that the target's features can be read cell by cell.
 */
#include "picture/mosaic/mosaic_grid.h"

#include <algorithm>
#include <cmath>

namespace picture::mosaic {

MosaicGrid ChooseGrid(std::size_t cells, double aspect, int perRow) {
    cells = std::max<std::size_t>(cells, 1);
    MosaicGrid grid;
    if (perRow > 0) {
        grid.columns = perRow;
    } else {
        // columns / rows = aspect and columns * rows = cells.
        const double columns = std::sqrt(double(cells) * std::max(aspect, 1e-6));
        // Example: 100 cells at aspect 1.5 give sqrt(150), about 12.2, so 12 columns and 9 rows, 8
        // cells spare.
        grid.columns = int(std::clamp<double>(std::lround(columns), 1.0, double(cells)));
    }
    grid.rows = int((cells + std::size_t(grid.columns) - 1) / std::size_t(grid.columns));
    return grid;
}

Region CellRegion(const Image& target, const MosaicGrid& grid, int cell) {
    const int column = cell % grid.columns, row = cell / grid.columns;
    // Cell sizes are fractional, so the regions tile the target exactly even when its size is no
    // multiple of the grid.
    const double width = double(target.width) / grid.columns;
    const double height = double(target.height) / grid.rows;
    return {column * width, row * height, (column + 1) * width, (row + 1) * height};
}

FeatureTable TargetFeatures(const Image& target, const MosaicGrid& grid,
                            std::span<const int> cells) {
    FeatureTable features(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        RegionFeatures(target, CellRegion(target, grid, cells[i]), features.At(i));
    }
    return features;
}

}  // namespace picture::mosaic
