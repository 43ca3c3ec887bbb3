#pragma once

#include <string>

#include "cli/mosaic_options.h"
#include "cli/side_outputs.h"
#include "cli/style_options.h"
#include "picture/write/picture_writer.h"
#include "picture/write/save_file.h"

namespace cli {

struct FromDirArgs {
    std::string folder;
    std::string perRowText = "10";
    std::string sizeText = "100";
    std::string outputPath;
    picture::PictureSettings pictureSettings;
    picture::SaveRules saveRules;  // --force: replaceReadOnly
    bool quiet = false;            // warnings and errors only
    SideOutputs outputs;
    StyleRequest style;
    MosaicRequest mosaic;
};

// Registers every file of the folder, in byte order of the names, as an avatar (a file that is
// not a picture keeps its cell white, or gets what --missing asks for, with a warning even when
// quiet), lays them out and writes the picture; then, unless quiet, one line sums up what became
// of the files. Gives the process exit status.
int RunFromDirMode(const FromDirArgs& args);

}  // namespace cli
