#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "cli/from_dir_mode.h"
#include "cli/harvest_mode.h"

namespace cli {

struct CommandLine {
    enum class Mode { Help, Version, FromDir, Harvest };
    Mode mode = Mode::Help;
    FromDirArgs fromDir;
    HarvestModeArgs harvest;
    std::uint64_t imageBudgetMb = 0;   // --image-budget-mb; 0: the registry's default
    bool toStandardOutput = false;     // --output -: the mode's save rules name STDOUT_FILENO
    std::int64_t deadlineSeconds = 0;  // --deadline; 0: none
};

// Reads the arguments after the program name. Gives false with a one-line `error` for a usage
// error. Options take their value as the next argument or after '='.
bool ParseCommandLine(std::span<const std::string_view> args, CommandLine& line,
                      std::string& error);

// The text --help prints.
std::string_view UsageText();

}  // namespace cli
