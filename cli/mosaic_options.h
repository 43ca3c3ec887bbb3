#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cli/style_options.h"
#include "picture/image.h"
#include "picture/mosaic/cell_colours.h"
#include "picture/mosaic/fill_shape.h"
#include "picture/mosaic/mosaic_plan.h"

namespace cli {

// The colour help a mosaic gets unless told otherwise.
inline constexpr int kDefaultShift = picture::mosaic::kDefaultColourHelp.shift;
inline constexpr int kDefaultBlend = picture::mosaic::kDefaultColourHelp.blend;

// A picture in which the faces make up a target picture (--mosaic) or fill a shape (--fill).
struct MosaicRequest {
    bool given = false;      // --mosaic or --fill: the picture is a mosaic
    std::string targetPath;  // --mosaic; empty: no target, the faces in member order
    std::string fillText;    // --fill as given; empty: the whole grid
    picture::mosaic::ColourHelp help{kDefaultShift, kDefaultBlend};
    picture::mosaic::PlanOptions plan;
    int size = 100;
    picture::MissingFace missing = picture::MissingFace::White;
    picture::Rgb background{255, 255, 255};

    // Read by PrepareMosaic before the run.
    std::shared_ptr<const picture::Image> target;
    std::shared_ptr<const picture::mosaic::FillShape> shape;
};

// The mosaic options as they were typed; none given: no mosaic.
struct MosaicTexts {
    std::optional<std::string> target, fill, shift, blend, repeat, distance;
    bool rankToCentre = false;

    bool Any() const {
        return target || fill || shift || blend || repeat || distance || rankToCentre;
    }
};

// Checks the mosaic options with the style options they may go with (--missing, --background)
// and --per-row and --size; false with a one-line `error` for a usage error.
bool ReadMosaicRequest(const MosaicTexts& texts, const StyleDraft& style,
                       const std::optional<std::string>& perRow, const std::string& size,
                       MosaicRequest& request, std::string& error);

// Reads the target picture and draws the shape, before anything else is read or fetched; false
// with a one-line `error` (a usage error) when the target is no picture or the shape has no
// inside. Tells a shape with too narrow strokes once the grid is known (see MosaicRefusal).
bool PrepareMosaic(MosaicRequest& request, std::string& error);

}  // namespace cli
