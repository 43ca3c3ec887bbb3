#pragma once

#include <string>

namespace cli {

struct HarvestModeArgs {
    std::string forumUtf8;  // as typed in the terminal
    std::string pagesText;
    std::string perRowText = "10";
    std::string sizeText = "100";
    std::string outputPath;
};

// Harvests the forum's members, lays out their avatars as the preview would and writes the
// picture. Gives the process exit status.
int RunHarvestMode(const HarvestModeArgs& args);

}  // namespace cli
