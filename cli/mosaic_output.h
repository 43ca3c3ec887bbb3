#pragma once

#include <cstddef>
#include <string>

#include "cli/member_places.h"
#include "cli/mosaic_options.h"
#include "cli/progress.h"
#include "picture/mosaic/mosaic_drawing.h"
#include "picture/write/picture_writer.h"
#include "picture/write/save_file.h"

namespace cli {

// Where a mosaic's faces come from.
using MosaicFaces = picture::mosaic::MosaicFaces;

// Why a mosaic of `count` members cannot be made in `format` (too wide or high a picture, a
// shape that holds them in no grid); empty when it can. Known before any avatar is read.
std::string MosaicRefusal(const MosaicRequest& request, std::size_t count,
                          picture::PictureFormat format);

// Reads every face once for its colours, places the faces and writes the mosaic to
// `outputPath`, each band of rows as soon as its cells are drawn; `places` gets each member's
// face (the first of its cells with --repeat, and all of them in its cells). Gives the exit
// status as WriteCollage does.
int WriteMosaic(const MosaicRequest& request, const MosaicFaces& faces,
                const std::string& outputPath, const picture::PictureSettings& settings,
                const picture::SaveRules& saveRules, Progress& progress, PicturePlaces& places);

}  // namespace cli
