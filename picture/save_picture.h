#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "picture/canvas.h"
#include "picture/picture_writer.h"
#include "web/text.h"

namespace picture {

// Creates or replaces the file at `path` with the bytes `write` puts into the sink it is given.
// The bytes go to a temporary file in the same folder that is renamed over `path` only once
// `write` succeeded and every byte is on disk, so a failure (empty path, missing folder, full
// disk, size limit, an encoder's error) leaves any earlier file as it was and no temporary file
// behind.
WriteResult SaveStreamed(const std::string& path,
                         const std::function<WriteResult(ByteSink& sink)>& write);

// Creates or replaces the file at `path` with the buffers in order, as SaveStreamed does.
WriteResult WriteFileBytes(const std::string& path,
                           std::span<const std::span<const std::uint8_t>> buffers);

// Writes the canvas picture (the bytes GetCanvasPicture gives) to `path` the same way, streamed
// from the canvas's rows without building a copy of the whole picture.
WriteResult SaveCanvasPicture(const Canvas& canvas, const std::string& path);

// Writes the canvas in the settings' format to `path` the same way. A picture the format cannot
// hold is refused before the file is touched.
WriteResult SavePicture(const Canvas& canvas, const PictureSettings& settings,
                        const std::string& path);
// The same for a caller done with the canvas: each band's memory is given back to the system
// once encoded, and the canvas's pixels are undefined afterwards until it is cleared. JPEG's and
// WebP's whole-picture buffers then take the canvas's place instead of adding to it.
WriteResult SavePictureReleasingCanvas(Canvas& canvas, const PictureSettings& settings,
                                       const std::string& path);

// The file name offered when saving: the forum name followed by "贴吧合影" (GBK Text), with
// each "/" and NUL of the forum name made "_", so that the name stays one file's name.
web::Text ProposedPictureName(std::string_view forumText);

}  // namespace picture
