#pragma once

#include <string>

#include "picture/picture_writer.h"
#include "picture/save_file.h"

namespace cli {

struct FromDirArgs {
    std::string folder;
    std::string perRowText = "10";
    std::string sizeText = "100";
    std::string outputPath;
    picture::PictureSettings pictureSettings;
    picture::SaveRules saveRules;  // --force: replaceReadOnly
    bool quiet = false;            // warnings and errors only
};

// Registers every file of the folder, in byte order of the names, as an avatar (a file that is
// not a picture keeps its cell white), lays them out and writes the picture. Gives the process
// exit status.
int RunFromDirMode(const FromDirArgs& args);

}  // namespace cli
