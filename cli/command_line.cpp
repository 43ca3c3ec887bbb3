#include "cli/command_line.h"

#include <optional>

namespace cli {
namespace {

constexpr std::string_view kUsage =
    "Usage: mosaro-collage --from-dir DIR [--per-row K] [--size S] --output FILE\n"
    "  or:  mosaro-collage --forum NAME --pages N [--per-row K] [--size S] --output FILE\n"
    "\n"
    "Makes a group picture: the avatars laid out K to a row, each S x S pixels (defaults 10\n"
    "and 100), written to FILE as a 24-bit BMP picture.\n"
    "\n"
    "  --from-dir DIR   the files of DIR, in byte order of their names; a file that is not a\n"
    "                   picture leaves its cell white\n"
    "  --forum NAME     the members of this forum, from its member ranking\n"
    "  --pages N        how many pages of the member ranking to read (20 members a page)\n"
    "  --per-row K      avatars in a row\n"
    "  --size S         side of one avatar in pixels\n"
    "  --output FILE    where the picture goes; an earlier file is replaced only once the new\n"
    "                   one is completely written\n"
    "  --help           this text\n"
    "  --version        the program's version\n"
    "\n"
    "Exit status: 0 written, 1 the picture could not be written, 2 a usage error.\n";

struct Values {
    std::optional<std::string> fromDir, forum, pages, perRow, size, output;
};

std::optional<std::string>* Slot(Values& values, std::string_view name) {
    if (name == "--from-dir")
        return &values.fromDir;
    if (name == "--forum")
        return &values.forum;
    if (name == "--pages")
        return &values.pages;
    if (name == "--per-row")
        return &values.perRow;
    if (name == "--size")
        return &values.size;
    if (name == "--output")
        return &values.output;
    return nullptr;
}

}  // namespace

std::string_view UsageText() {
    return kUsage;
}

bool ParseCommandLine(std::span<const std::string_view> args, CommandLine& line,
                      std::string& error) {
    for (const std::string_view arg : args) {
        if (arg == "--help" || arg == "-h") {
            line.mode = CommandLine::Mode::Help;
            return true;
        }
        if (arg == "--version") {
            line.mode = CommandLine::Mode::Version;
            return true;
        }
    }
    Values values;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        std::optional<std::string>* slot = arg.starts_with("--") ? Slot(values, name) : nullptr;
        if (slot == nullptr) {
            error = arg.starts_with("-") ? "unknown option " + std::string(name)
                                         : "unexpected argument " + std::string(arg);
            return false;
        }
        if (slot->has_value()) {
            error = std::string(name) + " given twice";
            return false;
        }
        if (equals != std::string_view::npos) {
            *slot = std::string(arg.substr(equals + 1));
        } else if (i + 1 < args.size()) {
            *slot = std::string(args[++i]);
        } else {
            error = std::string(name) + " needs a value";
            return false;
        }
    }

    if (values.fromDir && (values.forum || values.pages)) {
        error = "--from-dir cannot be combined with --forum or --pages";
        return false;
    }
    if (!values.fromDir && !values.forum) {
        error = values.pages ? "--pages needs --forum" : "--from-dir or --forum is required";
        return false;
    }
    if (values.forum && !values.pages) {
        error = "--forum needs --pages";
        return false;
    }
    if (!values.output || values.output->empty()) {
        error = "--output FILE is required";
        return false;
    }

    if (values.fromDir) {
        line.mode = CommandLine::Mode::FromDir;
        line.fromDir.folder = *values.fromDir;
        line.fromDir.perRowText = values.perRow.value_or("10");
        line.fromDir.sizeText = values.size.value_or("100");
        line.fromDir.outputPath = *values.output;
    } else {
        line.mode = CommandLine::Mode::Harvest;
        line.harvest.forumUtf8 = *values.forum;
        line.harvest.pagesText = *values.pages;
        line.harvest.perRowText = values.perRow.value_or("10");
        line.harvest.sizeText = values.size.value_or("100");
        line.harvest.outputPath = *values.output;
    }
    return true;
}

}  // namespace cli
