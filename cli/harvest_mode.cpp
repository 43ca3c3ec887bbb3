#include "cli/harvest_mode.h"

#include <cstdio>

namespace cli {

int RunHarvestMode(const HarvestModeArgs&) {
    std::fputs("mosaro-collage: the harvest mode is not built yet\n", stderr);
    return 2;
}

}  // namespace cli
