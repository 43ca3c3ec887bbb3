#pragma once

#include <cstdint>
#include <vector>

#include "picture/mosaic/cell_features.h"

namespace picture::mosaic {

// Rules for placing several copies of one face.
struct RepeatRule {
    std::vector<int> source;  // for each face, the picture it is a copy of; empty: all differ
    int columns = 1;          // the grid's width in cells, for the distances below
    // Two copies of one picture lie at least this many cells apart, across or down (the larger
    // of the two counts): 2 keeps them from touching, even at a corner.
    int distance = 0;
};

// The face each cell shows: faceOfCell[c] is a face's index, or -1 for a cell left over. There
// are at least as many cells as faces, and every face gets exactly one cell.
using Placement = std::vector<int>;

// Places the faces so that the sum of FeatureCost between each face and its cell is near its
// least. Up to kExactCells cells without a repeat rule the least is found exactly; above, the
// faces start in the order of their main colour direction and are then improved by exchanging
// pairs of cells while that lowers the sum. Exchanges that would break the rule are skipped,
// and copies that start too close are moved apart first; copies that no exchange can move far
// enough apart (a grid too small for the distance) are left out, each picture keeping at least
// one. Deterministic for the same input.
Placement AssignFaces(const FeatureTable& faces, const FeatureTable& cells,
                      const RepeatRule& rule = {});

// The exchanges alone, whatever the number of cells: what AssignFaces does above kExactCells.
Placement AssignByExchanges(const FeatureTable& faces, const FeatureTable& cells,
                            const RepeatRule& rule = {});

// The exact least-cost placement (the Hungarian method), O(cells^3) time and cells^2 memory:
// for small sets, and as the yardstick of AssignFaces.
Placement AssignExactly(const FeatureTable& faces, const FeatureTable& cells);

inline constexpr std::size_t kExactCells = 400;

// The placement's total cost; cells left over cost nothing.
double PlacementCost(const FeatureTable& faces, const FeatureTable& cells,
                     const Placement& faceOfCell);

// Whether every face lies in exactly one cell, each cell holding at most one face.
bool IsPlacementOfAll(const Placement& faceOfCell, std::size_t faces);

}  // namespace picture::mosaic
