#pragma once

#include "picture/canvas.h"

namespace picture {

// Reads a canvas's rows after the picture's writer is done with them, top to bottom, on threads
// of its own (a page's tiles cut while the picture is written). It takes over giving the rows'
// memory back: the writer hands each band over instead of releasing it.
class RowFollower {
  public:
    virtual ~RowFollower() = default;

    // Before the writer reads any row of `canvas`, which stays until End returns.
    virtual void Begin(Canvas& canvas) = 0;
    // Rows [firstRow, endRow) are final and the writer reads them no more. Called on the
    // writer's thread, so it returns at once.
    virtual void RowsWritten(int firstRow, int endRow) = 0;
    // The writer is done: with `written`, every row is final; without, the picture failed and
    // the rows not yet handed over never will be. Returns once the canvas is read no more.
    virtual void End(bool written) = 0;
};

}  // namespace picture
