#pragma once

#include <string_view>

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

// What the picture shows for a face without a picture, as a warning about one says it.
inline std::string_view InPlaceOfOneFace(picture::MissingFace missing) {
    switch (missing) {
        case picture::MissingFace::Placeholder:
            return "drew a placeholder";
        case picture::MissingFace::LeaveOut:
            return "left out of the picture";
        case picture::MissingFace::White:
            break;
    }
    return "its cell stays white";
}

// The same for the summary's missing faces, after their count: empty for white cells, which
// the count already implies.
inline std::string_view InPlaceOfMissingFaces(picture::MissingFace missing) {
    switch (missing) {
        case picture::MissingFace::Placeholder:
            return "; placeholders drawn in their place";
        case picture::MissingFace::LeaveOut:
            return "; left out of the picture";
        case picture::MissingFace::White:
            break;
    }
    return "";
}

}  // namespace cli
