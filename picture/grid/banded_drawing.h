#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "picture/canvas.h"

namespace picture {

// One DrawImage on the canvas, kept to be done later.
struct DrawCall {
    int id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Draws the calls with the result of doing them one by one in order, on `threads` threads at
// once: each owns a band of canvas rows and does, in order, the part of every call that falls in
// its band. `drawn` is called (from those threads) with the number of calls just finished.
void DrawImagesInBands(Canvas& canvas, std::span<const DrawCall> calls, int threads,
                       const std::function<void(std::int64_t)>& drawn);

}  // namespace picture
