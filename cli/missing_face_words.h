#pragma once

#include "cli/mosaic_options.h"
#include "cli/style_options.h"
#include "picture/style/styled_layout.h"

namespace cli {

// What a run draws for a face without a picture: the plain grid a white cell, a styled picture
// or a mosaic what --missing asks for.
inline picture::MissingFace MissingFaceOf(const StyleRequest& style, const MosaicRequest& mosaic) {
    return mosaic.given   ? mosaic.missing
           : style.styled ? style.style.missing
                          : picture::MissingFace::White;
}

}  // namespace cli
