#pragma once

#include <span>
#include <string>

#include "cli/progress.h"
#include "picture/style/styled_layout.h"
#include "picture/style/styled_picture.h"
#include "picture/write/picture_writer.h"
#include "picture/write/save_file.h"

namespace cli {

// Draws the styled picture on another thread while writing it to `outputPath` in the settings'
// format by the save rules, each band of rows as soon as it is drawn. The faces show the
// members' registered avatars, or with `pictures.acquire` set each avatar as the drawing thread
// asks for it, so that only those being drawn are held at once. Gives the exit status: 0
// written; 1 not, with the file and the reason on stderr; 2 a picture the format cannot hold,
// refused before any drawing.
int WriteStyledCollage(const picture::StyledLayout& layout, const picture::CollageStyle& style,
                       std::span<const picture::StyledMember> members,
                       const std::string& outputPath, const picture::PictureSettings& settings,
                       const picture::SaveRules& saveRules, Progress& progress,
                       const picture::FacePictures& pictures = {});

}  // namespace cli
