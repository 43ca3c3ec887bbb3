#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/from_dir_mode.h"
#include "cli/harvest_mode.h"
#include "cli/message_language.h"
#include "cli/mosaic_options.h"
#include "cli/stop_signals.h"
#include "cli/style_options.h"
#include "cli/translation.h"
#include "picture/image_registry.h"

namespace {

// Holds a closed standard descriptor with /dev/null, so that no file the process opens later
// takes its number and receives what was meant for it. Tells whether it was closed.
bool HoldIfClosed(int fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
        return false;
    }
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
        ::dup2(null, fd);
        ::close(null);
    }
    return true;
}

// Says why no layout can hold the style even for one face; false when one can. Asked only once
// the stop signals and the deadline are armed: the fonts it reads may take as long as the
// deadline allows, or block on a FIFO among them.
bool StyleRefused(const cli::StyleRequest& style) {
    const std::string refusal = cli::OneFaceRefusal(style);
    if (!refusal.empty()) {
        std::fprintf(stderr, "mosaro-collage: %s\n",
                     cli::Formatted(_("%s (see --help)"), refusal.c_str()).c_str());
    }
    return !refusal.empty();
}

}  // namespace

int main(int argc, char** argv) {
    cli::ChooseMessageLanguage();
    HoldIfClosed(STDIN_FILENO);
    const bool outputClosed = HoldIfClosed(STDOUT_FILENO);
    HoldIfClosed(STDERR_FILENO);
    // Past a file-size limit a write then fails with EFBIG, which is reported and cleaned up,
    // instead of the signal ending the process with a temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    // A closed stderr or output pipe gives EPIPE, reported like any failed write.
    std::signal(SIGPIPE, SIG_IGN);

    const std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
    cli::CommandLine line;
    std::string error;
    if (!cli::ParseCommandLine(args, line, error)) {
        std::fprintf(stderr, "mosaro-collage: %s\n",
                     cli::Formatted(_("%s (see --help)"), error.c_str()).c_str());
        return 2;
    }
    const bool reportToOutput = line.harvest.outputs.reportRules.descriptor >= 0 ||
                                line.fromDir.outputs.reportRules.descriptor >= 0;
    if ((line.toStandardOutput || reportToOutput) && outputClosed) {
        std::fprintf(stderr, "mosaro-collage: %s\n", _("the standard output is closed"));
        return 2;
    }
    if (line.toStandardOutput && ::isatty(STDOUT_FILENO) == 1) {
        std::fprintf(stderr, "mosaro-collage: %s\n",
                     _("the standard output is a terminal; redirect it to a file or a program, "
                       "or name a file with --output"));
        return 2;
    }
    if (line.imageBudgetMb > 0) {
        picture::SetImageMemoryBudget(line.imageBudgetMb << 20);
    }
    // The target and the shape are read before any file or request, so a wrong one costs nothing.
    cli::MosaicRequest& mosaic =
        line.mode == cli::CommandLine::Mode::FromDir ? line.fromDir.mosaic : line.harvest.mosaic;
    if (mosaic.given && !cli::PrepareMosaic(mosaic, error)) {
        std::fprintf(stderr, "mosaro-collage: %s\n", error.c_str());
        return 2;
    }
    switch (line.mode) {
        case cli::CommandLine::Mode::Help:
            std::fwrite(cli::UsageText().data(), 1, cli::UsageText().size(), stdout);
            return 0;
        case cli::CommandLine::Mode::Version:
            std::puts("mosaro-collage " MOSARO_VERSION);
            return 0;
        case cli::CommandLine::Mode::FromDir:
            cli::TakeStopSignals(line.fromDir.outputPath, line.fromDir.outputs,
                                 std::chrono::seconds(line.deadlineSeconds));
            if (StyleRefused(line.fromDir.style)) {
                return 2;
            }
            return cli::RunFromDirMode(line.fromDir);
        case cli::CommandLine::Mode::Harvest:
            cli::TakeStopSignals(line.harvest.outputPath, line.harvest.outputs,
                                 std::chrono::seconds(line.deadlineSeconds));
            if (StyleRefused(line.harvest.style)) {
                return 2;
            }
            return cli::RunHarvestMode(line.harvest);
    }
    return 2;
}
