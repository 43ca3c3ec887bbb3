#pragma once

#include <cstdint>
#include <string>

namespace cli {

// Where downloaded avatars are kept between runs.
struct CacheSettings {
    bool enabled = true;
    std::string folder;                                // empty: the user's cache folder
    bool refresh = false;                              // fetch everything anew, then keep it
    std::int64_t maxAgeSeconds = 7 * 24 * 3600;        // used without asking the server
    std::uint64_t sizeLimit = std::uint64_t(1) << 30;  // bytes the folder may hold
};

struct HarvestModeArgs {
    std::string forumUtf8;  // as typed in the terminal
    std::string pagesText;
    std::string perRowText = "10";
    std::string sizeText = "100";
    std::string outputPath;
    int jobs = 6;
    int retries = 2;
    CacheSettings cache;
    std::string reportPath;  // empty: no report
};

// Harvests the forum's members, lays out their avatars as the preview would and writes the
// picture. Gives the process exit status.
int RunHarvestMode(const HarvestModeArgs& args);

}  // namespace cli
