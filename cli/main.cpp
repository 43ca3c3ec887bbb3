#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/from_dir_mode.h"
#include "cli/harvest_mode.h"
#include "cli/stop_signals.h"
#include "picture/image_registry.h"

int main(int argc, char** argv) {
    // Past a file-size limit a write then fails with EFBIG, which is reported and cleaned up,
    // instead of the signal ending the process with a temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    // A closed stderr or output pipe gives EPIPE, reported like any failed write.
    std::signal(SIGPIPE, SIG_IGN);

    const std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
    cli::CommandLine line;
    std::string error;
    if (!cli::ParseCommandLine(args, line, error)) {
        std::fprintf(stderr, "mosaro-collage: %s (see --help)\n", error.c_str());
        return 2;
    }
    if (line.imageBudgetMb > 0) {
        picture::SetImageMemoryBudget(line.imageBudgetMb << 20);
    }
    switch (line.mode) {
        case cli::CommandLine::Mode::Help:
            std::fwrite(cli::UsageText().data(), 1, cli::UsageText().size(), stdout);
            return 0;
        case cli::CommandLine::Mode::Version:
            std::puts("mosaro-collage " MOSARO_VERSION);
            return 0;
        case cli::CommandLine::Mode::FromDir:
            cli::TakeStopSignals(line.fromDir.outputPath);
            return cli::RunFromDirMode(line.fromDir);
        case cli::CommandLine::Mode::Harvest:
            cli::TakeStopSignals(line.harvest.outputPath);
            return cli::RunHarvestMode(line.harvest);
    }
    return 2;
}
