#pragma once

#include <string>

#include "cli/avatar_cache.h"
#include "cli/mosaic_options.h"
#include "cli/side_outputs.h"
#include "cli/style_options.h"
#include "picture/write/picture_writer.h"
#include "picture/write/save_file.h"

namespace cli {

struct HarvestModeArgs {
    std::string forumUtf8;  // as typed in the terminal
    std::string pagesText;
    std::string perRowText = "10";
    std::string sizeText = "100";
    std::string outputPath;
    int jobs = 6;
    int retries = 2;
    CacheSettings cache;
    SideOutputs outputs;
    StyleRequest style;
    MosaicRequest mosaic;
    picture::PictureSettings pictureSettings;
    picture::SaveRules saveRules;  // --force: replaceReadOnly
    bool quiet = false;            // warnings and errors only
};

// Harvests the forum's members, lays out their avatars as the preview would and writes the
// picture. Gives the process exit status.
int RunHarvestMode(const HarvestModeArgs& args);

}  // namespace cli
