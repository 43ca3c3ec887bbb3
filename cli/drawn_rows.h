#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <span>
#include <vector>

#include "picture/grid/banded_drawing.h"

namespace cli {

// The rows of a picture being drawn while it is written. The drawing tells which cells it has
// finished, in any order; the rows above the first unfinished cell are open to the writer, which
// waits for those it needs. Cells that are not laid out top down open nothing until AllDone.
class DrawnRows {
  public:
    DrawnRows(std::span<const picture::DrawCall> cells, int height);

    // Any thread: the cell at `index` is drawn.
    void CellDone(std::size_t index);
    // Every row is drawn (or nothing more ever will be).
    void AllDone();
    // Blocks until rows [0, endRow) are open.
    void WaitFor(int endRow);

  private:
    void Open(int endRow);

    const std::span<const picture::DrawCall> cells_;
    const int height_;
    const bool topDown_;
    std::mutex mutex_;
    std::condition_variable opened_;
    std::vector<bool> done_;
    std::size_t firstUndone_ = 0;
    int open_ = 0;
};

}  // namespace cli
