#pragma once
#include <cstddef>
#include <functional>
#include <span>

#include "picture/canvas.h"
#include "picture/style/styled_layout.h"

namespace picture {

// Where the drawing gets the faces' pictures when they are not registered beforehand, so that
// a caller can read each avatar only when its face is drawn and let it go right after: a thread
// calls `acquire(member)` (an image id, 0 for none) just before it draws the member's face, or
// the part of it within one band of rows, and `release(member, id)` once that is drawn, with
// nothing else acquired in between. A face taller than a band may be acquired once a part.
struct FacePictures {
    std::function<int(std::size_t member)> acquire;
    std::function<void(std::size_t member, int id)> release;
};

// Draws the laid-out picture on `canvas` (already layout.width x layout.height): the
// background, the title, each face scaled into its cell and cut to the style's shape with
// anti-aliased edges, placeholders or white cells for members without an avatar, and the
// captions. Spread over `threads` threads in bands of rows; `rowsDone(endRow)` is told, in
// increasing order, that rows 0..endRow-1 are finished, so a writer can follow the drawing.
// The faces show the members' registered images (imageId), or with `pictures.acquire` set
// what it gives.
void DrawStyledPicture(Canvas& canvas, const StyledLayout& layout, const CollageStyle& style,
                       std::span<const StyledMember> members, int threads,
                       const std::function<void(int endRow)>& rowsDone = {},
                       const FacePictures& pictures = {});

}  // namespace picture
