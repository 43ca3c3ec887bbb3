#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "picture/canvas.h"
#include "web/text.h"

namespace picture {

// How a write ended. `reason` is the system's text for the failure, empty on success.
struct WriteResult {
    bool ok = false;
    std::string reason;
};

// Creates or replaces the file at `path` with the buffers in order. The bytes go to a temporary
// file in the same folder that is renamed over `path` only once every byte is on disk, so a
// failure (empty path, missing folder, full disk, size limit) leaves any earlier file as it was
// and no temporary file behind.
WriteResult WriteFileBytes(const std::string& path,
                           std::span<const std::span<const std::uint8_t>> buffers);

// Writes the canvas picture (the bytes GetCanvasPicture gives) to `path` the same way, streamed
// from the canvas's rows without building a copy of the whole picture.
WriteResult SaveCanvasPicture(const Canvas& canvas, const std::string& path);

// The file name offered when saving: the forum name followed by "贴吧合影" (GBK Text).
web::Text ProposedPictureName(std::string_view forumText);

}  // namespace picture
