/*
 * Decides whether a run of draw calls can be drawn in parallel, then hands each cell index to
 * whichever thread asks next. CellsApart checks each consecutive pair. ForEachCell shares one
 * atomic counter between the calling thread and any threads it starts. When the cells are not
 * apart, no thread is started and the caller draws them in order.
 */
#include "picture/grid/cell_drawing.h"

#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

namespace picture {

bool CellsApart(std::span<const DrawCall> cells) {
    for (std::size_t i = 1; i < cells.size(); ++i) {
        const DrawCall& before = cells[i - 1];
        const DrawCall& cell = cells[i];
        if (cell.width != before.width || cell.height != before.height) {
            return false;
        }
        // 64-bit sums keep x + width from overflowing; e.g. before at x 0 with width 10 lets the
        // next cell start at x 10 on the same y.
        const bool rightInRow =
            cell.y == before.y && std::int64_t(cell.x) >= std::int64_t(before.x) + before.width;
        const bool rowBelow = std::int64_t(cell.y) >= std::int64_t(before.y) + before.height;
        if (!rightInRow && !rowBelow) {
            return false;
        }
    }
    return true;
}

void ForEachCell(std::span<const DrawCall> cells, int threads,
                 const std::function<void(std::size_t)>& draw) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // Each next++ hands out one index exactly once; a thread stops when its index passes the
        // end.
        for (std::size_t i = next++; i < cells.size(); i = next++) {
            draw(i);
        }
    };
    std::vector<std::jthread> workers;
    if (CellsApart(cells)) {
        try {
            for (int t = 1; t < threads; ++t) {
                workers.emplace_back(work);
            }
        } catch (const std::system_error&) {
            // Fewer threads than asked for: the cells are shared among those there are.
        }
    }
    // The caller draws as well; the jthreads join when `workers` is destroyed, so every draw is
    // finished on return.
    work();
}

}  // namespace picture
