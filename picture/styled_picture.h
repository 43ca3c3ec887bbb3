#pragma once
#include <functional>
#include <span>

#include "picture/canvas.h"
#include "picture/styled_layout.h"

namespace picture {

// Draws the laid-out picture on `canvas` (already layout.width x layout.height): the
// background, the title, each face scaled into its cell and cut to the style's shape with
// anti-aliased edges, placeholders or white cells for members without an avatar, and the
// captions. Spread over `threads` threads in bands of rows; `rowsDone(endRow)` is told, in
// increasing order, that rows 0..endRow-1 are finished, so a writer can follow the drawing.
void DrawStyledPicture(Canvas& canvas, const StyledLayout& layout, const CollageStyle& style,
                       std::span<const StyledMember> members, int threads,
                       const std::function<void(int endRow)>& rowsDone = {});

}  // namespace picture
