#pragma once

#include <cstddef>
#include <functional>
#include <span>

#include "picture/grid/banded_drawing.h"

namespace picture {

// Whether the cells lie apart as a grid laid out row by row places them: all of one size, each
// to the right of the one before in its row, each row below the one before. Such cells can be
// drawn in any order, by several threads at once, with the same result.
bool CellsApart(std::span<const DrawCall> cells);

// Calls `draw` once for every cell index: spread over `threads` threads when the cells lie apart,
// otherwise in order on the calling thread.
void ForEachCell(std::span<const DrawCall> cells, int threads,
                 const std::function<void(std::size_t)>& draw);

}  // namespace picture
