#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "picture/canvas.h"
#include "picture/write/picture_writer.h"
#include "picture/write/save_file.h"
#include "web/text.h"

namespace picture {

// Saves the canvas picture (the bytes GetCanvasPicture gives) at `path` through SaveStreamed,
// streamed from the canvas's rows without building a copy of the whole picture.
WriteResult SaveCanvasPicture(const Canvas& canvas, const std::string& path,
                              const SaveRules& rules = {});

// Writes the canvas in the settings' format to `path` the same way. A picture the format cannot
// hold is refused before the file is touched.
WriteResult SavePicture(const Canvas& canvas, const PictureSettings& settings,
                        const std::string& path, const SaveRules& rules = {});
// The same for a caller done with the canvas: each band's memory is given back to the system
// once encoded, and the canvas's pixels are undefined afterwards until it is cleared. JPEG's and
// WebP's whole-picture buffers then take the canvas's place instead of adding to it. A canvas
// still being drawn top down on other threads is written as its rows are finished:
// `waitForRows(endRow)` returns once rows [0, endRow) are. The settings' follower, when there is
// one, is handed each band instead and gives it back itself; it is done with the canvas when
// this returns. (SavePicture leaves the follower out.)
WriteResult SavePictureReleasingCanvas(Canvas& canvas, const PictureSettings& settings,
                                       const std::string& path, const SaveRules& rules = {},
                                       const std::function<void(int endRow)>& waitForRows = {});

// The file name offered when saving: the forum name followed by "贴吧合影" (GBK Text), with
// each "/" and NUL of the forum name made "_", so that the name stays one file's name.
web::Text ProposedPictureName(std::string_view forumText);

}  // namespace picture
