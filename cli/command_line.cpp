/*
 * Turns the program's arguments into a CommandLine, or into an error message and false. A first
 * pass looks only for --help and --version. A second pass puts each option's raw text into a
 * Values: style options first, then flags, then options that take a value, refusing duplicates,
 * unknown names and missing values. The checks then run in a fixed order (mode, layout or mosaic,
 * side outputs, image budget, deadline, the mode's own options, picture settings), and the first
 * one that fails sets `error` and ends the parse. UsageText builds the translated help once, for
 * any caller.
 */
#include "cli/command_line.h"

#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <utility>

#include "cli/layout_fit.h"
#include "cli/mosaic_options.h"
#include "cli/page_links.h"
#include "cli/style_options.h"
#include "cli/translation.h"
#include "picture/grid/collage_layout.h"
#include "picture/write/picture_writer.h"

namespace cli {
namespace {

// The upper bound of both --per-row and --size; whether their product still fits is checked
// separately, by WidthRefusal or by the styled or mosaic checks.
constexpr std::int64_t kMaxSide = picture::kMaxExtent;

// The help, a paragraph a message so that each is translated whole. One line per usage:
// help2man takes only "Usage:" and "  or:" lines for the synopsis.
constexpr const char* kUsage[] = {
    N_("Usage: mosaro-collage --from-dir DIR --output FILE [OPTION]...\n"
       "  or:  mosaro-collage --forum NAME --pages N --output FILE [OPTION]...\n"),
    N_("Makes a group picture: the avatars laid out K to a row, each S x S pixels\n"
       "(defaults 10 and 100), written to FILE as a BMP, PNG, JPEG or WebP picture as\n"
       "its name ends in .bmp, .png, .jpg or .jpeg, or .webp (in any case).\n"),
    N_("  --from-dir DIR   the files of DIR, in byte order of their names; a file\n"
       "                   that is not a picture leaves its cell white\n"
       "  --forum NAME     the members of this forum, from its member ranking\n"
       "  --pages N        how many pages of the member ranking to read (20 members\n"
       "                   a page), 1 to 100000\n"
       "  --per-row K      avatars in a row, 1 or more, or auto (see --width)\n"
       "  --size S         side of one avatar in pixels, 1 or more; a picture is at\n"
       "                   most 32627 pixels wide (K x S) and high: what would not\n"
       "                   fit is refused before any picture is read or fetched\n"
       "  --output FILE    where the picture goes; an earlier file is replaced only\n"
       "                   once the new one is completely written (a link: the file\n"
       "                   it points to); a device, FIFO or socket is written into;\n"
       "                   - is the standard output (give --format)\n"
       "  --force          replace FILE (and the report) even when read-only\n"
       "  -q, --quiet      no progress and no summary: warnings and errors only\n"
       "  --deadline TIME  give up once the run has taken TIME: seconds, or with a\n"
       "                   suffix s, m, h, d (default: no limit); before the picture\n"
       "                   is in place nothing is replaced, after it the report or\n"
       "                   page not yet written is named\n"
       "  --help           this text\n"
       "  --version        the program's version\n"),
    N_("Picture options:\n"
       "  --format F       bmp, png, jpeg or webp, whatever FILE's name ends in\n"
       "  --png-level L    PNG compression, 0 (none, fastest) to 9 (smallest);\n"
       "                   default @\n"
       "  --quality Q      JPEG and WebP quality, 1 to 100 (default 90); WebP is\n"
       "                   lossless at 100 and holds at most 16383 pixels a side;\n"
       "                   JPEG keeps colour at half resolution (4:2:0)\n"
       "  --image-budget-mb M\n"
       "                   the decoded pictures held at once may take M MiB at most\n"
       "                   (default $MOSARO_IMAGE_BUDGET_MB, else 2048 or a quarter\n"
       "                   of the memory, whichever is less); a picture past it, or\n"
       "                   a tiny file that would decode to over 16 megapixels,\n"
       "                   leaves its cell white\n"),
    N_("Styled picture (any of these leaves the plain grid for a styled layout; a\n"
       "later option overrides an earlier one):\n"
       "  --style poster   names, the default title, a tenth of the face as gap and\n"
       "                   margin, rounded faces and placeholders\n"
       "  --names          each member's name under the face (--from-dir: the file's\n"
       "                   name without its extension)\n"
       "  --title [TEXT]   a line above the faces: TEXT, or without it the forum's\n"
       "                   name, the number of members and the date (--from-dir: the\n"
       "                   folder's name); the next argument is taken as TEXT unless\n"
       "                   it begins with -: write --title=TEXT for such a text\n"
       "  --no-title       no title\n"
       "  --gap PX         pixels between faces (default 0)\n"
       "  --margin PX      pixels round the picture (default 0; with names at least\n"
       "                   the gap)\n"
       "  --background C   the colour behind the faces, #rrggbb (default #ffffff)\n"
       "  --shape SHAPE    square, rounded or circle (default square)\n"
       "  --missing HOW    a member without an avatar: white (a white face, the\n"
       "                   default), placeholder (a drawn silhouette) or leave-out\n"
       "  --fit HOW        an avatar that is not square: cover (fills the face, cut\n"
       "                   round its centre; the default), contain (whole, on the\n"
       "                   background) or stretch\n"
       "  --align HOW      a last row that is not full: center (the default) or left\n"
       "  --per-row auto   a near-square picture, or with --width the most faces a\n"
       "                   row that fit\n"
       "  --width PX       the picture's widest width, for --per-row auto (alone it\n"
       "                   implies --per-row auto)\n"),
    // xgettext:no-c-format
    N_("Mosaic (the faces make up a picture, every member once):\n"
       "  --mosaic FILE    the faces placed so that from afar they show the picture\n"
       "                   FILE (any format of the avatars); the grid has its\n"
       "                   proportions, or --per-row columns; cells left over (less\n"
       "                   than a row) show the picture itself\n"
       "  --shift P        move each face's mean colour P % of the way to its cell's\n"
       "                   (default 70; 0 keeps the true colours)\n"
       "  --blend P        lay the picture over the faces at P % (default 25; 0: none)\n"
       "  --repeat N       up to N cells a face, for a finer picture (default 1)\n"
       "  --distance D     copies of a face at least D cells apart across or down\n"
       "                   (default 3)\n"
       "  --rank-centre    the top of the ranking nearest the centre\n"
       "  --fill SHAPE     the faces, each once, fill a shape: heart, circle, star,\n"
       "                   text:TEXT or mask:FILE (the dark or opaque pixels of a\n"
       "                   picture); in member order, or matched to --mosaic; the\n"
       "                   rest of the grid is --background\n"
       "  --missing and --background apply; the other style options do not\n"),
    N_("Outputs beside the picture, in either mode:\n"
       "  --report FILE    one JSON record per member: name, outcome, row and column,\n"
       "                   face (x, y, width, height of the face in the picture, null\n"
       "                   for a member left out) and caption (the name as drawn, null\n"
       "                   without --names); with --forum also the avatar address, HTTP\n"
       "                   status and bytes, with --from-dir the file; - is the\n"
       "                   standard output; not the file of --output\n"
       "  --html FILE      a web page showing the picture (linked by its name relative\n"
       "                   to the page) with one link per face: to the member's home\n"
       "                   page on the forum, or with --from-dir to the file, and a\n"
       "                   search by name; past 16 megapixels as zoomable tiles in\n"
       "                   FILE's name + _files beside it; not the file of --output\n"
       "                   or --report\n"
       "  --page-address URL\n"
       "                   the http(s) address the page will be published at, so that\n"
       "                   a link to it pasted into a chat shows the picture\n"),
    N_("Harvesting a forum:\n"
       "  --jobs N         requests open at once, 1 to 16 (default 6)\n"
       "  --retries R      further tries of a request that got no answer, a 5xx or a\n"
       "                   429, 0 to 10 (default 2)\n"
       "  --cache-dir DIR  where avatars are kept between runs (default\n"
       "                   $XDG_CACHE_HOME/mosaro/avatars, else\n"
       "                   ~/.cache/mosaro/avatars)\n"
       "  --no-cache       neither read nor keep avatars\n"
       "  --refresh        fetch every avatar anew and keep the new ones\n"
       "  --max-age AGE    use a kept avatar without asking the server while younger\n"
       "                   than AGE: seconds, or with a suffix s, m, h, d (default\n"
       "                   7d); an older one is drawn when the server cannot answer\n"
       "  --cache-size SZ  keep at most SZ bytes, dropping the least recently used\n"
       "                   first; suffixes K, M, G, T (default 1G)\n"),
    N_("Exit status: 0 written, 1 the picture, the report or the page could not be\n"
       "written, 2 a usage error, 3 the forum could not be reached or none of its\n"
       "ranking pages could be read (nothing is written), 4 the deadline passed\n"
       "before the picture was in place (nothing is replaced).\n"),
};

// Each option's text exactly as given; an empty optional means the option was not given at all.
// That is what lets a second occurrence be refused and a default be put in later with value_or.
// Flags start false for the same reason.
struct Values {
    std::optional<std::string> fromDir, forum, pages, perRow, size, output;
    std::optional<std::string> format, pngLevel, quality, imageBudget, deadline;
    std::optional<std::string> jobs, retries, report, cacheDir, maxAge, cacheSize, html;
    std::optional<std::string> pageAddress;
    bool noCache = false, refresh = false, force = false, quiet = false;
    StyleDraft style;
    MosaicTexts mosaic;
};

// Options that stand alone, without a value.
bool* Flag(Values& values, std::string_view name) {
    // Gives the bool behind a flag so the caller can set it and see whether it was already set;
    // nullptr for any name that is not a flag. It is called with the part before any '=', so
    // "--force=yes" arrives here and is refused as taking no value.
    if (name == "--force")
        return &values.force;
    if (name == "--quiet" || name == "-q")
        return &values.quiet;
    if (name == "--no-cache")
        return &values.noCache;
    if (name == "--refresh")
        return &values.refresh;
    if (name == "--rank-centre")
        return &values.mosaic.rankToCentre;
    return nullptr;
}

// Gives the text slot of an option that takes a value, or nullptr. Only names that begin with "--"
// are looked up; the one short name, -q, is a flag.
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
    if (name == "--jobs")
        return &values.jobs;
    if (name == "--retries")
        return &values.retries;
    if (name == "--report")
        return &values.report;
    if (name == "--cache-dir")
        return &values.cacheDir;
    if (name == "--max-age")
        return &values.maxAge;
    if (name == "--cache-size")
        return &values.cacheSize;
    if (name == "--format")
        return &values.format;
    if (name == "--png-level")
        return &values.pngLevel;
    if (name == "--quality")
        return &values.quality;
    if (name == "--image-budget-mb")
        return &values.imageBudget;
    if (name == "--deadline")
        return &values.deadline;
    if (name == "--html")
        return &values.html;
    if (name == "--page-address")
        return &values.pageAddress;
    if (name == "--mosaic")
        return &values.mosaic.target;
    if (name == "--fill")
        return &values.mosaic.fill;
    if (name == "--shift")
        return &values.mosaic.shift;
    if (name == "--blend")
        return &values.mosaic.blend;
    if (name == "--repeat")
        return &values.mosaic.repeat;
    if (name == "--distance")
        return &values.mosaic.distance;
    return nullptr;
}

// A whole decimal number from `low` to `high`, nothing else (no sign, no blanks).
std::optional<std::int64_t> WholeNumber(std::string_view text, std::int64_t low,
                                        std::int64_t high) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The empty check comes first, so text[0] is never read on empty text. A leading '-' must be
    // refused here because from_chars accepts a minus sign for a signed type. from_chars refuses
    // '+' and blanks on its own, and gives an error on overflow. Leading zeros pass: "007" gives
    // 7.
    if (text.empty() || text[0] == '-' || error != std::errc() ||
        end != text.data() + text.size() || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// A suffix that Quantity accepts and what it multiplies the number by.
struct Unit {
    std::string_view suffix;
    std::int64_t factor;
};

// A whole number followed by one of `units` (or by none: factor 1), at most `high` in all.
std::optional<std::int64_t> Quantity(std::string_view text, std::initializer_list<Unit> units,
                                     std::int64_t high) {
    // The leading run of digits is the number and everything after it is the suffix. For "7d":
    // digits is 1, suffix "d", factor 86400, then WholeNumber("7", 0, kCentury / 86400 = 36500)
    // gives 7, and the result is 604800.
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        ++digits;
    }
    std::int64_t factor = 1;
    if (digits < text.size()) {
        const std::string_view suffix = text.substr(digits);
        // Zero marks "no unit matched". Matching is exact and case-sensitive, so "7D" or "7 d" is
        // refused.
        factor = 0;
        for (const Unit& unit : units) {
            if (suffix == unit.suffix) {
                factor = unit.factor;
            }
        }
        if (factor == 0) {
            return std::nullopt;
        }
    }
    // Capping the number at high / factor keeps number * factor at or below `high` without
    // overflowing. For --cache-size with int64 max and "T", at most 8388607 is accepted. A suffix
    // with no digits before it, or empty text, gives an empty number, which WholeNumber refuses.
    const auto number = WholeNumber(text.substr(0, digits), 0, high / factor);
    return number ? std::optional(*number * factor) : std::nullopt;
}

// A length of time in seconds, up to a century: a whole number, with a suffix s, m, h or d.
std::optional<std::int64_t> Duration(std::string_view text) {
    // 100 * 365 * 86400 = 3153600000 seconds; leap days are not counted.
    constexpr std::int64_t kCentury = std::int64_t(100) * 365 * 24 * 3600;
    return Quantity(text, {{"s", 1}, {"m", 60}, {"h", 3600}, {"d", 86400}}, kCentury);
}

// Blanks: ASCII spaces and tabs, and the ideographic space U+3000.
bool OnlyBlanks(std::string_view text) {
    // The UTF-8 encoding of U+3000, matched as a whole three-byte sequence. Empty text counts as
    // only blanks, so an empty --forum is refused too.
    constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
    while (!text.empty()) {
        if (text[0] == ' ' || text[0] == '\t') {
            text.remove_prefix(1);
        } else if (text.starts_with(kIdeographicSpace)) {
            text.remove_prefix(kIdeographicSpace.size());
        } else {
            return false;
        }
    }
    return true;
}

// Reads the options that only a harvest uses into `args`; false with `error` for a bad value.
bool ReadHarvestOptions(const Values& values, HarvestModeArgs& args, std::string& error) {
    // These bounds must stay in step with the numbers written in the error messages below and in
    // the help.
    constexpr std::int64_t kMaxPages = 100000;
    constexpr std::int64_t kMaxJobs = 16;
    constexpr std::int64_t kMaxRetries = 10;
    constexpr std::int64_t kKi = 1024;

    // Dereferences forum and pages without checking them. This is only called in harvest mode,
    // where ParseCommandLine has already made sure both were given.
    if (OnlyBlanks(*values.forum)) {
        error = _("--forum must hold something besides blanks");
        return false;
    }
    if (!WholeNumber(*values.pages, 1, kMaxPages)) {
        error = _("--pages must be a whole number from 1 to 100000");
        return false;
    }
    // Defaults are given as text and go through the same parsing as a typed value, so a default
    // can never bypass the range check.
    const auto jobs = WholeNumber(values.jobs.value_or("6"), 1, kMaxJobs);
    if (!jobs) {
        error = _("--jobs must be a whole number from 1 to 16");
        return false;
    }
    const auto retries = WholeNumber(values.retries.value_or("2"), 0, kMaxRetries);
    if (!retries) {
        error = _("--retries must be a whole number from 0 to 10");
        return false;
    }
    const auto maxAge = Duration(values.maxAge.value_or("7d"));
    if (!maxAge) {
        error = _("--max-age must be a number of seconds, or one with a suffix s, m, h or d");
        return false;
    }
    // Both the short suffixes and the KiB spellings are powers of 1024. The bound is int64 max, so
    // only overflow is refused; "0" is accepted and gives a size limit of 0.
    const auto cacheSize = Quantity(values.cacheSize.value_or("1G"),
                                    {{"K", kKi},
                                     {"M", kKi * kKi},
                                     {"G", kKi * kKi * kKi},
                                     {"T", kKi * kKi * kKi * kKi},
                                     {"KiB", kKi},
                                     {"MiB", kKi * kKi},
                                     {"GiB", kKi * kKi * kKi},
                                     {"TiB", kKi * kKi * kKi * kKi}},
                                    std::numeric_limits<std::int64_t>::max());
    if (!cacheSize) {
        error = _("--cache-size must be a number of bytes, or one with a suffix K, M, G or T");
        return false;
    }
    // Runs after every value has been parsed, so a bad value is reported before the conflict. The
    // conflict goes by presence: --no-cache with --max-age 7d is refused even though 7d is the
    // default.
    if (values.noCache &&
        (values.refresh || values.cacheDir || values.maxAge || values.cacheSize)) {
        error = _("--no-cache cannot be combined with other cache options");
        return false;
    }
    // An unset folder is stored below as empty text, so an explicitly empty one would be
    // indistinguishable from one not given.
    if (values.cacheDir && values.cacheDir->empty()) {
        error = _("--cache-dir needs a folder");
        return false;
    }

    args.forumUtf8 = *values.forum;
    args.pagesText = *values.pages;
    args.jobs = int(*jobs);
    args.retries = int(*retries);
    args.cache.enabled = !values.noCache;
    args.cache.folder = values.cacheDir.value_or("");
    args.cache.refresh = values.refresh;
    args.cache.maxAgeSeconds = *maxAge;
    args.cache.sizeLimit = std::uint64_t(*cacheSize);
    return true;
}

// --report and --html, read alike in both modes.
bool ReadSideOutputs(const Values& values, SideOutputs& outputs, std::string& error) {
    // Comparing an optional<string> with "-" is false when the option is absent, so these tests
    // need no has_value.
    if (values.report && values.report->empty()) {
        error = _("--report needs a file");
        return false;
    }
    if (values.report == "-" && values.output == "-") {
        error = _("--report - and --output - cannot both be the standard output");
        return false;
    }
    // The page must be a real file, never the standard output.
    if (values.html && (values.html->empty() || *values.html == "-")) {
        error = _("--html needs the name of a file");
        return false;
    }
    // The page links to the picture by its file name, so the picture must not go to the standard
    // output.
    if (values.html && values.output == "-") {
        error = _("--html needs --output to name a file, for the page to link to it");
        return false;
    }
    if (values.pageAddress && !values.html) {
        error = _("--page-address needs --html");
        return false;
    }
    if (values.pageAddress && !IsPageAddress(*values.pageAddress)) {
        error = _("--page-address needs an http:// or https:// address");
        return false;
    }
    outputs.reportPath = values.report.value_or("");
    outputs.reportRules.replaceReadOnly = values.force;
    // -1 means "open the path"; STDOUT_FILENO means write into the standard output. --output uses
    // the same convention at the descriptor chosen further down.
    outputs.reportRules.descriptor = values.report == "-" ? STDOUT_FILENO : -1;
    outputs.htmlPath = values.html.value_or("");
    outputs.pageAddress = values.pageAddress.value_or("");
    outputs.htmlRules.replaceReadOnly = values.force;
    return true;
}

// --per-row and --size: whole numbers (--per-row also auto) whose row a picture can hold, and
// the style the options ask for.
bool CheckLayout(const Values& values, StyleRequest& style, std::string& error) {
    // "auto" fails WholeNumber, so this flag is what lets it past the first check.
    const bool autoPerRow = values.perRow == "auto";
    const auto perRow = WholeNumber(values.perRow.value_or("10"), 1, kMaxSide);
    if (!perRow && !autoPerRow) {
        error =
            Formatted(_("--per-row must be a whole number from 1 to %d, or auto"), int(kMaxSide));
        return false;
    }
    const auto size = WholeNumber(values.size.value_or("100"), 1, kMaxSide);
    if (!size) {
        error = Formatted(_("--size must be a whole number from 1 to %d"), int(kMaxSide));
        return false;
    }
    // FinishStyle gets the raw --per-row text ("" when not given) and the parsed size, and fills
    // `style` and possibly `error`.
    if (!FinishStyle(values.style, values.perRow.value_or(""), int(*size), style, error)) {
        return false;
    }
    // The styled layout checked its own sizes, gap and margin included.
    if (!style.styled) {
        // Only the plain grid checks here whether K x S fits; an empty refusal means it fits, and
        // the function then returns true.
        error = WidthRefusal(*perRow, *size);
    }
    return error.empty();
}

// The first harvest option given, for the message of a folder run that names one.
std::optional<std::string_view> HarvestOnlyOption(const Values& values) {
    // The order of this list decides which option the message names when several are given.
    const std::pair<std::string_view, bool> options[] = {
        {"--jobs", values.jobs.has_value()},
        {"--retries", values.retries.has_value()},
        {"--cache-dir", values.cacheDir.has_value()},
        {"--max-age", values.maxAge.has_value()},
        {"--cache-size", values.cacheSize.has_value()},
        {"--no-cache", values.noCache},
        {"--refresh", values.refresh},
    };
    for (const auto& [name, given] : options) {
        if (given) {
            return name;
        }
    }
    return std::nullopt;
}

// The picture's format and its settings from --format, the output's name, --png-level and
// --quality.
bool ReadPictureSettings(const Values& values, picture::PictureSettings& settings,
                         std::string& error) {
    // Dereferences output without checking it; ParseCommandLine has already refused a missing or
    // empty --output. A standard output has no name to take a format from.
    if (!values.format && *values.output == "-") {
        error = _("--output - needs --format bmp, png, jpeg or webp");
        return false;
    }
    // --format wins over the file name's ending whenever both are present.
    const auto format = values.format ? picture::FormatFromName(*values.format)
                                      : picture::FormatFromFileName(*values.output);
    if (!format) {
        error = values.format
                    ? Formatted(_("--format takes bmp, png, jpeg or webp, not %s"),
                                values.format->c_str())
                    : Formatted(_("cannot tell the picture format from the name %s: end it in "
                                  ".bmp, .png, .jpg, .jpeg or .webp, or give --format"),
                                values.output->c_str());
        return false;
    }
    settings.format = *format;
    // Without --png-level or --quality the settings keep their own defaults.
    if (values.pngLevel) {
        const auto level = WholeNumber(*values.pngLevel, 0, 9);
        if (!level) {
            error = Formatted(_("--png-level takes 0 to 9, not %s"), values.pngLevel->c_str());
            return false;
        }
        settings.pngLevel = int(*level);
    }
    if (values.quality) {
        const auto quality = WholeNumber(*values.quality, 1, 100);
        if (!quality) {
            error = Formatted(_("--quality takes 1 to 100, not %s"), values.quality->c_str());
            return false;
        }
        settings.quality = int(*quality);
    }
    return true;
}

}  // namespace

std::string_view UsageText() {
    // The default PNG level is the writer's, filled in at its mark.
    static const std::string usage = [] {
        std::string text;
        for (const char* paragraph : kUsage) {
            text += (text.empty() ? "" : "\n") + std::string(::gettext(paragraph));
        }
        // Only the first '@' is replaced. A translation that drops the mark leaves the help
        // without the default level, and the text is otherwise unchanged.
        if (const std::size_t mark = text.find('@'); mark != std::string::npos) {
            text.replace(mark, 1, std::to_string(picture::kDefaultPngLevel));
        }
        return text;
    }();
    return usage;
}

bool ParseCommandLine(std::span<const std::string_view> args, CommandLine& line,
                      std::string& error) {
    // --help, -h or --version anywhere on the line wins over everything else, even over errors in
    // other arguments and even where it would be another option's value, as in "--output --help".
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
        // The name is the part before the first '=', or the whole argument when it has none; the
        // value part is used below only for options that take one.
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        if (arg.starts_with("--")) {
            // Every "--" argument is offered to the style options first; only what they do not
            // read falls through to the flags and the value options.
            const StyleOptionRead read = ReadStyleOption(args, i, values.style, error);
            if (read == StyleOptionRead::Bad) {
                return false;
            }
            if (read == StyleOptionRead::Read) {
                continue;
            }
        }
        // Flags are looked up for any argument beginning with '-', so "-q" is found here. A plain
        // word never is.
        if (bool* flag = arg.starts_with("-") ? Flag(values, name) : nullptr) {
            if (equals != std::string_view::npos) {
                error = Formatted(_("%s takes no value"), std::string(name).c_str());
                return false;
            }
            if (*flag) {
                error = Formatted(_("%s given twice"), std::string(name).c_str());
                return false;
            }
            *flag = true;
            continue;
        }
        // For a lone "-" or an unknown short option, neither lookup finds anything, and the
        // message is "unknown option". A word without a dash is an unexpected argument.
        std::optional<std::string>* slot = arg.starts_with("--") ? Slot(values, name) : nullptr;
        if (slot == nullptr) {
            error = arg.starts_with("-")
                        ? Formatted(_("unknown option %s"), std::string(name).c_str())
                        : Formatted(_("unexpected argument %s"), std::string(arg).c_str());
            return false;
        }
        if (slot->has_value()) {
            error = Formatted(_("%s given twice"), std::string(name).c_str());
            return false;
        }
        // "--name=" gives an empty value. Without '=', the next argument is taken whatever it
        // begins with, which is how "--output -" and "--report -" work.
        if (equals != std::string_view::npos) {
            *slot = std::string(arg.substr(equals + 1));
        } else if (i + 1 < args.size()) {
            *slot = std::string(args[++i]);
        } else {
            error = Formatted(_("%s needs a value"), std::string(name).c_str());
            return false;
        }
    }

    // The source checks come before the output check, so a line with neither --from-dir nor
    // --forum reports that first. A lone --pages gets the more specific message.
    if (values.fromDir && (values.forum || values.pages)) {
        error = _("--from-dir cannot be combined with --forum or --pages");
        return false;
    }
    if (!values.fromDir && !values.forum) {
        error = values.pages ? _("--pages needs --forum") : _("--from-dir or --forum is required");
        return false;
    }
    if (values.forum && !values.pages) {
        error = _("--forum needs --pages");
        return false;
    }
    if (!values.output || values.output->empty()) {
        error = _("--output FILE is required");
        return false;
    }
    StyleRequest style;
    SideOutputs sideOutputs;
    MosaicRequest mosaic;
    // Any mosaic option replaces the layout check entirely; the style request is then left at its
    // default.
    if (values.mosaic.Any()) {
        if (!ReadMosaicRequest(values.mosaic, values.style, values.perRow,
                               values.size.value_or("100"), mosaic, error)) {
            return false;
        }
    } else if (!CheckLayout(values, style, error)) {
        return false;
    }
    if (!ReadSideOutputs(values, sideOutputs, error)) {
        return false;
    }
    line.toStandardOutput = *values.output == "-";
    const int descriptor = line.toStandardOutput ? STDOUT_FILENO : -1;
    if (values.imageBudget) {
        // 2^40 megabytes caps the budget, so converting it to bytes later cannot overflow 64 bits.
        constexpr std::int64_t kMostMegabytes = std::int64_t(1) << 40;
        const auto megabytes = WholeNumber(*values.imageBudget, 1, kMostMegabytes);
        if (!megabytes) {
            error = _("--image-budget-mb must be a whole number of 1 or more");
            return false;
        }
        line.imageBudgetMb = std::uint64_t(*megabytes);
    }
    if (values.deadline) {
        const auto seconds = Duration(*values.deadline);
        // Duration accepts 0, but a zero deadline would give up at once, so it is refused here.
        if (!seconds || *seconds == 0) {
            error =
                _("--deadline must be a number of seconds above 0, or one with a suffix s, m, "
                  "h or d");
            return false;
        }
        line.deadlineSeconds = *seconds;
    }
    if (values.fromDir) {
        // A folder run refuses any harvest option rather than ignoring it; only the first one
        // found is named.
        if (const auto option = HarvestOnlyOption(values)) {
            error = Formatted(_("%s applies to --forum only"), std::string(*option).c_str());
            return false;
        }
        line.mode = CommandLine::Mode::FromDir;
        line.fromDir.folder = *values.fromDir;
        line.fromDir.perRowText = values.perRow.value_or("10");
        line.fromDir.sizeText = values.size.value_or("100");
        line.fromDir.outputPath = *values.output;
        line.fromDir.saveRules.replaceReadOnly = values.force;
        line.fromDir.saveRules.descriptor = descriptor;
        line.fromDir.quiet = values.quiet;
        line.fromDir.style = style;
        line.fromDir.mosaic = mosaic;
        line.fromDir.outputs = sideOutputs;
    } else {
        line.mode = CommandLine::Mode::Harvest;
        // Only the harvest options are read here; a bad value in them ends the parse before the
        // shared fields are filled.
        if (!ReadHarvestOptions(values, line.harvest, error)) {
            return false;
        }
        line.harvest.perRowText = values.perRow.value_or("10");
        line.harvest.sizeText = values.size.value_or("100");
        line.harvest.outputPath = *values.output;
        line.harvest.saveRules.replaceReadOnly = values.force;
        line.harvest.saveRules.descriptor = descriptor;
        line.harvest.quiet = values.quiet;
        line.harvest.style = style;
        line.harvest.mosaic = mosaic;
        line.harvest.outputs = sideOutputs;
    }
    // Read last, so that a mode's own errors come first.
    picture::PictureSettings& pictureSettings =
        values.fromDir ? line.fromDir.pictureSettings : line.harvest.pictureSettings;
    // Writes into whichever mode's settings the mode chosen above uses, after all of that mode's
    // checks.
    return ReadPictureSettings(values, pictureSettings, error);
}

}  // namespace cli
