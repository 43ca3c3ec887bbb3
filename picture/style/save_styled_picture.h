#pragma once
#include <functional>
#include <span>
#include <string>

#include "picture/canvas.h"
#include "picture/style/styled_layout.h"
#include "picture/style/styled_picture.h"
#include "picture/write/picture_writer.h"
#include "picture/write/save_file.h"

namespace picture {

// Draws the styled picture on `canvas` (already layout.width x layout.height) on another thread
// while writing it to `path` in the settings' format by the save rules, each band of rows as
// soon as it is drawn; the canvas, which goes with this call, gives each band's memory back once
// it is written, and its pixels are undefined afterwards. `rowsDone` is told, as
// DrawStyledPicture tells it, which rows are drawn.
WriteResult SaveStyledPicture(Canvas& canvas, const StyledLayout& layout, const CollageStyle& style,
                              std::span<const StyledMember> members, int threads,
                              const PictureSettings& settings, const std::string& path,
                              const SaveRules& rules,
                              const std::function<void(int endRow)>& rowsDone = {},
                              const FacePictures& pictures = {});

}  // namespace picture
