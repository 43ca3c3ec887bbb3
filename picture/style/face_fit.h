#pragma once

#include "picture/canvas.h"
#include "picture/style/styled_layout.h"

namespace picture {

// Draws the image `id` into the square `face` of the canvas as `fit` asks, touching only rows
// firstRow..endRow-1 (so bands drawn apart match one drawn whole): stretched to the square,
// covering it with the overhang cut off round the centre, or contained in it on `background`.
// A square image is drawn the same by all three.
void DrawFittedFace(Canvas& canvas, int id, const PixelRect& face, FaceFit fit, Rgb background,
                    int firstRow, int endRow);

}  // namespace picture
