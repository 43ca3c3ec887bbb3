#pragma once

#include "picture/canvas.h"
#include "picture/image.h"
#include "picture/mosaic/cell_features.h"

namespace picture::mosaic {

// How far a face is brought toward the target under its cell, in percent; 0 and 0 leave it true.
struct ColourHelp {
    // Moves the face's mean colour that share of the way to the target's, measured in CIELAB.
    // Each channel is scaled toward black or toward white in linear light, so the face keeps its
    // lights and darks instead of being clipped.
    int shift = 0;
    // Lays the target over the face at this opacity.
    int blend = 0;
};

// The colour help a mosaic gets unless told otherwise: enough to read the target from afar,
// little enough that every face stays a recognisable face.
inline constexpr ColourHelp kDefaultColourHelp{.shift = 70, .blend = 25};

// The cell of the canvas at (x, y), `size` pixels square and wholly on the canvas, in which a
// face was just drawn: its colours brought toward the target's `region` as `help` says.
void HelpCellColours(Canvas& canvas, int x, int y, int size, const Image& target,
                     const Region& region, const ColourHelp& help);

// The target's `region` itself, stretched over the cell: a cell no face takes.
void DrawTargetPart(Canvas& canvas, int x, int y, int size, const Image& target,
                    const Region& region);

}  // namespace picture::mosaic
