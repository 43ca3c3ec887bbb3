#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "cli/progress.h"
#include "picture/picture_writer.h"
#include "picture/save_file.h"
#include "picture/styled_layout.h"

namespace cli {

// Registers the avatars of the members the faces show, setting their imageId (0: none), just
// before the faces are drawn; they are released once drawn. May be called from several
// threads at once for different faces.
using LoadFace = std::function<void(const picture::StyledFace& face,
                                    std::vector<picture::StyledMember>& members)>;

// Draws the styled picture on another thread while writing it to `outputPath` in the settings'
// format by the save rules, each band of rows as soon as it is drawn. Without `loadFace` the
// members' avatars are registered already; with it they are loaded a band of faces at a time,
// so that only those are held at once. Gives the exit status: 0 written; 1 not, with the file
// and the reason on stderr; 2 a picture the format cannot hold, refused before any drawing.
int WriteStyledCollage(const picture::StyledLayout& layout, const picture::CollageStyle& style,
                       std::vector<picture::StyledMember>& members, const std::string& outputPath,
                       const picture::PictureSettings& settings,
                       const picture::SaveRules& saveRules, Progress& progress,
                       const LoadFace& loadFace = {});

}  // namespace cli
