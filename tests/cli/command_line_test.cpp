/*
 * Checks ParseCommandLine, which turns an argument list into a CommandLine holding a folder mode
 * (fromDir), a forum harvest mode (harvest) or help. Each test builds a vector of argument views
 * and parses it through the local Parse helper into a CommandLine that is new or reset to its
 * defaults. It then compares fields: text defaults, picture format and encoder settings, cache and
 * job limits, style options applied in order, side outputs such as the report and HTML page, and
 * the deadline. Many cases run once per mode to show that shared options fill both the same way. A
 * parameterised suite ends the file: it feeds bad argument lists and expects false with one exact
 * one-line reason in the error string.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "tests/support/printable.h"

namespace cli {
namespace {

// Takes the arguments by value, so a braced list of literals converts straight to a vector of
// views. Returns what ParseCommandLine returns: true on success, or false with the reason left in
// error.
bool Parse(std::vector<std::string_view> args, CommandLine& line, std::string& error) {
    return ParseCommandLine(args, line, error);
}

// Without --per-row or --size, the folder mode keeps 10 per row and a size of 100, both held as
// text rather than numbers.
TEST(CommandLineTest, ReadsTheFolderModeWithDefaults) {
    CommandLine line;
    std::string error;
    // Flags and values come as separate items here. The second parse uses the flag=value form and
    // puts the numeric options before --from-dir, so order within the list does not matter.
    ASSERT_TRUE(Parse({"--from-dir", "pics", "--output", "out.bmp"}, line, error)) << error;
    EXPECT_EQ(line.mode, CommandLine::Mode::FromDir);
    EXPECT_EQ(line.fromDir.folder, "pics");
    EXPECT_EQ(line.fromDir.perRowText, "10");
    EXPECT_EQ(line.fromDir.sizeText, "100");
    EXPECT_EQ(line.fromDir.outputPath, "out.bmp");

    // Checked numbers stay text, read later as the edit boxes are.
    ASSERT_TRUE(
        Parse({"--per-row=07", "--size", "4661", "--from-dir=d", "--output=o.png"}, line, error))
        << error;
    // The leading zero survives, which shows the parser checks the number but stores the text as
    // given.
    EXPECT_EQ(line.fromDir.perRowText, "07");
    EXPECT_EQ(line.fromDir.sizeText, "4661");  // 7 x 4661 = 32627, the widest picture
}

// One format case: the arguments peculiar to the case, and the PictureSettings (format, PNG level,
// quality) the parse should produce.
struct FormatCase {
    std::vector<std::string_view> args;
    picture::PictureSettings settings;
};

// The format follows the output's name unless --format says otherwise, in both modes.
TEST(CommandLineTest, ReadsThePictureFormatAndItsSettings) {
    using enum picture::PictureFormat;
    // Where no --png-level or --quality is given, the expected settings carry
    // picture::kDefaultPngLevel and a quality of 90. The extension match ignores case (G.PNG,
    // g.Jpeg). --format beats the extension: g.bmp with --format png gives Png. --format also lets
    // a name with no extension, or the dash, be accepted.
    const FormatCase cases[] = {
        {{"--output", "g.bmp"}, {Bmp, picture::kDefaultPngLevel, 90}},
        {{"--output", "G.PNG", "--png-level", "0"}, {Png, 0, 90}},
        {{"--output=g.Jpeg", "--quality=1"}, {Jpeg, picture::kDefaultPngLevel, 1}},
        {{"--output", "g.jpg", "--quality", "100"}, {Jpeg, picture::kDefaultPngLevel, 100}},
        {{"--output", "g.webp"}, {Webp, picture::kDefaultPngLevel, 90}},
        {{"--output", "g.bmp", "--format", "png", "--png-level", "9"}, {Png, 9, 90}},
        {{"--format=webp", "--output", "upload"}, {Webp, picture::kDefaultPngLevel, 90}},
        {{"--output", "g.png", "--format", "jpg"}, {Jpeg, picture::kDefaultPngLevel, 90}},
        {{"--output", "-", "--format", "png"}, {Png, picture::kDefaultPngLevel, 90}},
    };
    for (const FormatCase& c : cases) {
        // Each case runs once per mode, because fromDir and harvest each own a pictureSettings and
        // a saveRules that must be filled the same way.
        for (const bool fromDir : {true, false}) {
            std::vector<std::string_view> args = c.args;
            const std::vector<std::string_view> mode =
                fromDir ? std::vector<std::string_view>{"--from-dir", "d"}
                        : std::vector<std::string_view>{"--forum", "IE", "--pages", "1"};
            // The mode's options go in front, so the format options are read after the mode is
            // chosen. In other tests the mode comes first as well, with the case's options after
            // it.
            args.insert(args.begin(), mode.begin(), mode.end());
            CommandLine line;
            std::string error;
            ASSERT_TRUE(Parse(args, line, error)) << error;
            const picture::PictureSettings& got =
                fromDir ? line.fromDir.pictureSettings : line.harvest.pictureSettings;
            // The last argument labels a failing check so the case can be told apart.
            EXPECT_EQ(got.format, c.settings.format) << args.back();
            EXPECT_EQ(got.pngLevel, c.settings.pngLevel) << args.back();
            EXPECT_EQ(got.quality, c.settings.quality) << args.back();
            // "-" is the standard output: the save writes into descriptor 1.
            const bool dash = std::find(args.begin(), args.end(), "-") != args.end();
            EXPECT_EQ(line.toStandardOutput, dash);
            // The picture's saveRules.descriptor is 1 only when the dash is among the arguments,
            // and -1 when --output names a file.
            EXPECT_EQ((fromDir ? line.fromDir.saveRules : line.harvest.saveRules).descriptor,
                      dash ? 1 : -1);
        }
    }
}

// Harvest defaults: 10 per row, 6 jobs and 2 retries. Caching is on with an empty folder string
// and no refresh. The maximum age is 7 x 86400 = 604800 seconds, the size limit is 1 << 30 =
// 1073741824 bytes, and there is no report path.
TEST(CommandLineTest, ReadsTheHarvestMode) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(
        Parse({"--forum", "IE", "--pages", "3", "--size", "50", "--output", "o.bmp"}, line, error));
    EXPECT_EQ(line.mode, CommandLine::Mode::Harvest);
    EXPECT_EQ(line.harvest.forumUtf8, "IE");
    EXPECT_EQ(line.harvest.pagesText, "3");
    EXPECT_EQ(line.harvest.perRowText, "10");
    EXPECT_EQ(line.harvest.sizeText, "50");
    EXPECT_EQ(line.harvest.outputPath, "o.bmp");
    EXPECT_EQ(line.harvest.jobs, 6);
    EXPECT_EQ(line.harvest.retries, 2);
    EXPECT_TRUE(line.harvest.cache.enabled);
    EXPECT_EQ(line.harvest.cache.folder, "");
    EXPECT_FALSE(line.harvest.cache.refresh);
    EXPECT_EQ(line.harvest.cache.maxAgeSeconds, 7 * 86400);
    EXPECT_EQ(line.harvest.cache.sizeLimit, 1u << 30);
    EXPECT_EQ(line.harvest.outputs.reportPath, "");
}

// --pages takes its ceiling of 100000 here, and --retries=0 is accepted because the retry range
// starts at 0.
TEST(CommandLineTest, ReadsTheHarvestOptions) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(Parse({"--forum", "合影吧", "--pages", "100000", "--jobs", "16", "--retries=0",
                       "--report", "r.jsonl", "--cache-dir", "c", "--refresh", "--max-age", "12h",
                       "--cache-size=500M", "--output", "o.bmp"},
                      line, error))
        << error;
    // The forum name's UTF-8 bytes are stored unchanged.
    EXPECT_EQ(line.harvest.forumUtf8, "合影吧");
    EXPECT_EQ(line.harvest.pagesText, "100000");
    EXPECT_EQ(line.harvest.jobs, 16);
    EXPECT_EQ(line.harvest.retries, 0);
    EXPECT_EQ(line.harvest.outputs.reportPath, "r.jsonl");
    EXPECT_EQ(line.harvest.cache.folder, "c");
    EXPECT_TRUE(line.harvest.cache.refresh);
    // 12h reads as 12 x 3600 = 43200 seconds, and 500M as 500 << 20 = 524288000 bytes, so size
    // suffixes step by 1024.
    EXPECT_EQ(line.harvest.cache.maxAgeSeconds, 12 * 3600);
    EXPECT_EQ(line.harvest.cache.sizeLimit, 500u << 20);

    // Pairs a --max-age text and a --cache-size text with the seconds and bytes they should parse
    // to.
    struct Quantity {
        std::string_view maxAge, cacheSize;
        std::int64_t seconds;
        std::uint64_t bytes;
    };
    // A bare number is seconds or bytes, and 0 is accepted for both. 30m gives 1800 seconds, 7d
    // gives 604800, 2K gives 2 << 10 = 2048, and 1T gives 1 << 40. GiB is taken as well as G, so
    // 3GiB gives 3 << 30.
    for (const Quantity& q :
         {Quantity{"0", "0", 0, 0}, Quantity{"90", "4096", 90, 4096},
          Quantity{"30m", "2K", 1800, 2048}, Quantity{"45s", "3GiB", 45, 3ull << 30},
          Quantity{"7d", "1T", 7 * 86400, 1ull << 40}}) {
        // Resets to a default CommandLine so each quantity is checked on a fresh parse rather than
        // on fields left by the one before.
        line = {};
        ASSERT_TRUE(Parse({"--forum", "IE", "--pages", "1", "--max-age", q.maxAge, "--cache-size",
                           q.cacheSize, "--output", "o.bmp"},
                          line, error))
            << error;
        EXPECT_EQ(line.harvest.cache.maxAgeSeconds, q.seconds) << q.maxAge;
        EXPECT_EQ(line.harvest.cache.sizeLimit, q.bytes) << q.cacheSize;
    }

    line = {};
    ASSERT_TRUE(
        Parse({"--no-cache", "--forum", "IE", "--pages", "1", "--output", "o.bmp"}, line, error));
    EXPECT_FALSE(line.harvest.cache.enabled);
    EXPECT_EQ(line.harvest.outputs.reportRules.descriptor, -1);

    // The report to the standard output, and --force for it as for the picture.
    line = {};
    // --report - sends the report to descriptor 1 while the picture goes to o.bmp.
    // toStandardOutput follows only --output, so it stays false, and --force sets replaceReadOnly
    // on the report's rules.
    ASSERT_TRUE(
        Parse({"--forum", "IE", "--pages", "1", "--report", "-", "--force", "--output", "o.bmp"},
              line, error))
        << error;
    EXPECT_EQ(line.harvest.outputs.reportRules.descriptor, 1);
    EXPECT_TRUE(line.harvest.outputs.reportRules.replaceReadOnly);
    EXPECT_FALSE(line.toStandardOutput);
}

TEST(CommandLineTest, QuietIsReadInBothModes) {
    // Both spellings set quiet in either mode, whether they come before or after --output. The
    // later check shows the flag stays false without them.
    for (const std::string_view quiet : {"-q", "--quiet"}) {
        CommandLine line;
        std::string error;
        ASSERT_TRUE(Parse({"--from-dir", "d", quiet, "--output", "g.bmp"}, line, error)) << error;
        EXPECT_TRUE(line.fromDir.quiet);
        // The same line object is parsed a second time here, without a reset, into the harvest
        // mode.
        ASSERT_TRUE(
            Parse({"--forum", "IE", "--pages", "1", "--output", "g.bmp", quiet}, line, error))
            << error;
        EXPECT_TRUE(line.harvest.quiet);
    }
    CommandLine line;
    std::string error;
    ASSERT_TRUE(Parse({"--from-dir", "d", "--output", "g.bmp"}, line, error));
    EXPECT_FALSE(line.fromDir.quiet);
}

// --deadline bounds either kind of run; none by default.
TEST(CommandLineTest, ReadsTheDeadlineInBothModes) {
    // Each suffix multiplies the number: 90s gives 90, 10m gives 600, 1h gives 3600 and 2d gives
    // 172800, while a bare 45 counts as seconds.
    const std::pair<std::string_view, std::int64_t> cases[] = {
        {"90s", 90}, {"10m", 600}, {"1h", 3600}, {"45", 45}, {"2d", 2 * 86400}};
    for (const auto& [text, seconds] : cases) {
        for (const std::vector<std::string_view>& mode :
             {std::vector<std::string_view>{"--from-dir", "d"},
              std::vector<std::string_view>{"--forum", "IE", "--pages", "1"}}) {
            std::vector<std::string_view> args = mode;
            // The mode's options come first and --output comes last, with --deadline between them.
            args.insert(args.end(), {"--deadline", text, "--output", "o.bmp"});
            CommandLine line;
            std::string error;
            ASSERT_TRUE(Parse(args, line, error)) << error;
            EXPECT_EQ(line.deadlineSeconds, seconds) << text;
        }
    }
    CommandLine line;
    std::string error;
    ASSERT_TRUE(Parse({"--from-dir", "d", "--output", "o.bmp"}, line, error));
    // When --deadline is absent, deadlineSeconds holds 0, meaning the run has no deadline.
    EXPECT_EQ(line.deadlineSeconds, 0);
}

// One style case: the arguments, and the StyleRequest fields they should yield. The default member
// values describe the plain grid: 10 per row, no gap, margin or width, square faces, white for
// missing faces and a white background.
struct StyleCase {
    std::vector<std::string_view> args;
    bool styled;
    bool names = false;
    StyleRequest::Title title = StyleRequest::Title::None;
    std::string titleText = "";
    int gap = 0, margin = 0;
    picture::FaceShape shape = picture::FaceShape::Square;
    picture::MissingFace missing = picture::MissingFace::White;
    int perRow = 10, width = 0;
    picture::Rgb background{255, 255, 255};
};

// Any style option leaves the plain grid; each overrides what came before it, --style poster
// included, in both modes.
TEST(CommandLineTest, StyleOptionsApplyInOrder) {
    using enum picture::FaceShape;
    using enum picture::MissingFace;
    using Title = StyleRequest::Title;
    // styled false means the grid stays plain, and the remaining fields are not compared. --style
    // poster sets names, the default title, gap and margin 10, rounded shapes and placeholders.
    // With --size 45 the gap and margin drop to 4, against 10 at the default size 100. Options
    // before --style poster are overwritten by it (gap 3 and margin 7 become 10 and 10). Options
    // after it overwrite it, so --gap 0 keeps the margin at 10.
    const StyleCase cases[] = {
        {{}, false},
        {{"--style", "poster"}, true, true, Title::Default, "", 10, 10, Rounded, Placeholder},
        {{"--style=poster", "--size", "45"},
         true,
         true,
         Title::Default,
         "",
         4,
         4,
         Rounded,
         Placeholder},
        {{"--style", "poster", "--gap", "0", "--shape", "circle", "--no-title", "--missing",
          "white"},
         true,
         true,
         Title::None,
         "",
         0,
         10,
         Circle,
         White},
        {{"--gap", "3", "--margin=7", "--style", "poster"},
         true,
         true,
         Title::Default,
         "",
         10,
         10,
         Rounded,
         Placeholder},
        {{"--per-row", "auto"}, true, false, Title::None, "", 0, 0, Square, White, 0},
        {{"--per-row", "auto", "--width", "800"},
         true,
         false,
         Title::None,
         "",
         0,
         0,
         Square,
         White,
         0,
         800},
        {{"--width=640"}, true, false, Title::None, "", 0, 0, Square, White, 0, 640},
        {{"--title", "我们的 group", "--names"}, true, true, Title::Given, "我们的 group"},
        {{"--title", "--names"}, true, true, Title::Default},
        {{"--names", "--title"}, true, true, Title::Default},
        {{"--title=-x- & <y>"}, true, false, Title::Given, "-x- & <y>"},
        {{"--title", "A", "--title"}, true, false, Title::Default},
        {{"--no-title", "--title", "B"}, true, false, Title::Given, "B"},
        {{"--missing", "leave-out", "--per-row", "7"},
         true,
         false,
         Title::None,
         "",
         0,
         0,
         Square,
         LeaveOut,
         7},
        {{"--background", "#1a2B3c"},
         true,
         false,
         Title::None,
         "",
         0,
         0,
         Square,
         White,
         10,
         0,
         {0x1a, 0x2b, 0x3c}},
        {{"--background=000000"},
         true,
         false,
         Title::None,
         "",
         0,
         0,
         Square,
         White,
         10,
         0,
         {0, 0, 0}},
    };
    // --per-row auto gives perRow 0, and --width fills width. A --title followed by another option
    // takes no text and gives the default title. The later of --title and --no-title wins. A text
    // starting with a dash is taken only after '='. --background takes six hex digits, with or
    // without '#', in either letter case.
    for (const StyleCase& c : cases) {
        for (const bool fromDir : {true, false}) {
            std::vector<std::string_view> args =
                fromDir ? std::vector<std::string_view>{"--from-dir", "d"}
                        : std::vector<std::string_view>{"--forum", "IE", "--pages", "1"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            // --output always comes last, so in the "--names", "--title" case the bare --title is
            // followed by --output and must not take it as its text.
            args.insert(args.end(), {"--output", "o.png"});
            CommandLine line;
            std::string error;
            ASSERT_TRUE(Parse(args, line, error)) << error;
            const StyleRequest& got = fromDir ? line.fromDir.style : line.harvest.style;
            // PrintToString of the case's arguments labels each failing check.
            const std::string label = ::testing::PrintToString(c.args);
            EXPECT_EQ(got.styled, c.styled) << label;
            if (!c.styled) {
                continue;
            }
            EXPECT_EQ(got.style.names, c.names) << label;
            EXPECT_EQ(got.title, c.title) << label;
            EXPECT_EQ(got.titleText, c.titleText) << label;
            EXPECT_EQ(got.style.gap, c.gap) << label;
            EXPECT_EQ(got.style.margin, c.margin) << label;
            EXPECT_EQ(got.style.shape, c.shape) << label;
            EXPECT_EQ(got.style.missing, c.missing) << label;
            EXPECT_EQ(got.style.perRow, c.perRow) << label;
            EXPECT_EQ(got.style.width, c.width) << label;
            EXPECT_EQ(got.style.background, c.background) << label;
            EXPECT_FALSE(got.style.title.has_value()) << "filled in once the run knows it";
        }
    }
}

// Styled pictures fill their faces and centre a last row unless told otherwise; either option
// alone asks for a styled picture; names keep margins at least as wide as the gap.
TEST(CommandLineTest, FitAlignAndMarginsOfStyledPictures) {
    // The expected face fit, last-row alignment and margin for one set of style arguments, each
    // parsed in the folder mode.
    struct FitCase {
        std::vector<std::string_view> args;
        picture::FaceFit fit;
        picture::RowAlign align;
        int margin;
    };
    using picture::FaceFit;
    using picture::RowAlign;
    // Cover and Centre are the styled defaults, and the option value center maps to
    // RowAlign::Centre. With --names and --gap 24 the margin rises from 0 to 24. Under --style
    // poster with --gap 30 it rises from 10 to 30. An explicit --margin 4 keeps 4, even below the
    // gap.
    const FitCase cases[] = {
        {{"--style", "poster"}, FaceFit::Cover, RowAlign::Centre, 10},
        {{"--fit", "contain"}, FaceFit::Contain, RowAlign::Centre, 0},
        {{"--fit=stretch", "--align", "left"}, FaceFit::Stretch, RowAlign::Left, 0},
        {{"--align=center", "--fit", "cover"}, FaceFit::Cover, RowAlign::Centre, 0},
        {{"--names", "--gap", "24"}, FaceFit::Cover, RowAlign::Centre, 24},
        {{"--style", "poster", "--gap", "30"}, FaceFit::Cover, RowAlign::Centre, 30},
        {{"--style", "poster", "--gap", "30", "--margin", "4"},
         FaceFit::Cover,
         RowAlign::Centre,
         4},
    };
    for (const FitCase& c : cases) {
        // --size 100 is given explicitly: it is the size at which the poster case expects a margin
        // of 10.
        std::vector<std::string_view> args{"--from-dir", "d", "--size", "100"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--output", "o.png"});
        CommandLine line;
        std::string error;
        ASSERT_TRUE(Parse(args, line, error)) << error;
        const StyleRequest& got = line.fromDir.style;
        const std::string label = ::testing::PrintToString(c.args);
        EXPECT_TRUE(got.styled) << label;
        EXPECT_EQ(got.style.fit, c.fit) << label;
        EXPECT_EQ(got.style.align, c.align) << label;
        EXPECT_EQ(got.style.margin, c.margin) << label;
    }
}

// --report and --html in either mode; --html is a file beside a picture file.
TEST(CommandLineTest, ReadsTheReportAndThePageInBothModes) {
    // The same side outputs are read in both modes, into fromDir.outputs or harvest.outputs.
    for (const std::vector<std::string_view>& mode :
         {std::vector<std::string_view>{"--from-dir", "d"},
          std::vector<std::string_view>{"--forum", "IE", "--pages", "1"}}) {
        std::vector<std::string_view> args = mode;
        // --force comes after --html and still sets replaceReadOnly on the page's rules.
        // --html=p.html names a file, so the page's descriptor stays -1.
        args.insert(args.end(),
                    {"--report", "r.jsonl", "--html=p.html", "--force", "--output", "o.png"});
        CommandLine line;
        std::string error;
        ASSERT_TRUE(Parse(args, line, error)) << error;
        // Only the folder mode's arguments have two items, so the size tells which mode's outputs
        // to read.
        const SideOutputs& got = mode.size() == 2 ? line.fromDir.outputs : line.harvest.outputs;
        EXPECT_EQ(got.reportPath, "r.jsonl");
        EXPECT_EQ(got.htmlPath, "p.html");
        EXPECT_TRUE(got.htmlRules.replaceReadOnly);
        EXPECT_EQ(got.htmlRules.descriptor, -1);
    }
}

// --help or -h sets the Help mode even beside an unknown option or with no --output, and the parse
// still returns true.
TEST(CommandLineTest, HelpWinsOverEverythingElse) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(Parse({"--bogus", "--help"}, line, error));
    EXPECT_EQ(line.mode, CommandLine::Mode::Help);
    line = {};
    ASSERT_TRUE(Parse({"--from-dir", "d", "-h"}, line, error));
    EXPECT_EQ(line.mode, CommandLine::Mode::Help);
}

// A bad argument list and the exact error text that ParseCommandLine must leave in error.
struct UsageErrorCase {
    std::vector<std::string_view> args;
    std::string_view message;
};

// gtest calls this to print a case in failure output. Each argument is passed through
// mosaro_test::Escaped and separated by a space, and an empty list prints as no arguments.
void PrintTo(const UsageErrorCase& c, std::ostream* os) {
    if (c.args.empty())
        *os << "no arguments";
    for (std::size_t i = 0; i < c.args.size(); ++i)
        *os << (i ? " " : "") << mosaro_test::Escaped(c.args[i]);
}

// An empty fixture; GetParam hands each test its UsageErrorCase from the list below.
class UsageErrorTest : public ::testing::TestWithParam<UsageErrorCase> {};

// The parse must fail and the message must match exactly, so changing an error's wording means
// changing its case here. The line object's contents after a failure are not checked.
TEST_P(UsageErrorTest, GivesAOneLineReason) {
    CommandLine line;
    std::string error;
    EXPECT_FALSE(Parse(GetParam().args, line, error));
    EXPECT_EQ(error, GetParam().message);
}

// Worked limits: --per-row 400 with --size 100 is 40000 pixels wide, above 32627. The advice
// rounds down: 32627 / 100 = 326 per row, or 32627 / 400 = 81 for the size. --per-row 2 with
// --size 20000 likewise gives 1 and 16313. --cache-size 99999999T is 99999999 x 2^40 bytes, which
// does not fit in 64 bits. An empty list reports the missing mode before the missing --output.
// --output= with an empty value counts as no --output, while --output at the end of the list needs
// a value.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrorTest,
    ::testing::Values(
        UsageErrorCase{{}, "--from-dir or --forum is required"},
        UsageErrorCase{{"--from-dir", "d"}, "--output FILE is required"},
        UsageErrorCase{{"--from-dir", "d", "--output="}, "--output FILE is required"},
        UsageErrorCase{{"--from-dir", "d", "--output"}, "--output needs a value"},
        UsageErrorCase{{"--from-dir", "d", "--output", "group"},
                       "cannot tell the picture format from the name group: end it in .bmp, "
                       ".png, .jpg, .jpeg or .webp, or give --format"},
        UsageErrorCase{{"--forum", "IE", "--pages", "1", "--output", "g.gif"},
                       "cannot tell the picture format from the name g.gif: end it in .bmp, "
                       ".png, .jpg, .jpeg or .webp, or give --format"},
        UsageErrorCase{{"--from-dir", "d", "--output", "-"},
                       "--output - needs --format bmp, png, jpeg or webp"},
        UsageErrorCase{{"--from-dir", "d", "--output", "g.png", "--format", "gif"},
                       "--format takes bmp, png, jpeg or webp, not gif"},
        UsageErrorCase{{"--from-dir", "d", "--output", "g.png", "--png-level", "10"},
                       "--png-level takes 0 to 9, not 10"},
        UsageErrorCase{{"--from-dir", "d", "--output", "g.png", "--png-level", "1x"},
                       "--png-level takes 0 to 9, not 1x"},
        UsageErrorCase{{"--from-dir", "d", "--output", "g.jpg", "--quality", "0"},
                       "--quality takes 1 to 100, not 0"},
        UsageErrorCase{{"--from-dir", "d", "--output", "g.jpg", "--quality="},
                       "--quality takes 1 to 100, not "},
        UsageErrorCase{{"--from-dir", "d", "--from-dir", "e", "--output", "o"},
                       "--from-dir given twice"},
        UsageErrorCase{{"--from-dir", "d", "--colour", "red"}, "unknown option --colour"},
        UsageErrorCase{{"--from-dir", "d", "stray"}, "unexpected argument stray"},
        UsageErrorCase{{"--forum", "IE", "--output", "o"}, "--forum needs --pages"},
        UsageErrorCase{{"--pages", "2", "--output", "o"}, "--pages needs --forum"},
        UsageErrorCase{{"--from-dir", "d", "--forum", "IE", "--pages", "1", "--output", "o"},
                       "--from-dir cannot be combined with --forum or --pages"},
        UsageErrorCase{{"--from-dir", "d", "--jobs", "2", "--output", "o"},
                       "--jobs applies to --forum only"},
        UsageErrorCase{{"--from-dir", "d", "--no-cache", "--output", "o"},
                       "--no-cache applies to --forum only"},
        UsageErrorCase{{"--forum", "IE", "--pages", "1", "--refresh=yes", "--output", "o"},
                       "--refresh takes no value"},
        UsageErrorCase{{"--forum", "IE", "--pages", "1", "--refresh", "--refresh", "--output", "o"},
                       "--refresh given twice"},
        UsageErrorCase{{"--forum", " \t\xE3\x80\x80 ", "--pages", "1", "--output", "o"},
                       "--forum must hold something besides blanks"},
        UsageErrorCase{{"--forum", "", "--pages", "1", "--output", "o"},
                       "--forum must hold something besides blanks"},
        UsageErrorCase{{"--from-dir", "d", "--per-row", "0", "--output", "o.bmp"},
                       "--per-row must be a whole number from 1 to 32627, or auto"},
        UsageErrorCase{{"--from-dir", "d", "--per-row=-3", "--output", "o.bmp"},
                       "--per-row must be a whole number from 1 to 32627, or auto"},
        UsageErrorCase{{"--forum", "IE", "--pages", "1", "--per-row", "ten", "--output", "o.bmp"},
                       "--per-row must be a whole number from 1 to 32627, or auto"},
        UsageErrorCase{{"--from-dir", "d", "--size", "", "--output", "o.bmp"},
                       "--size must be a whole number from 1 to 32627"},
        UsageErrorCase{{"--from-dir", "d", "--size", "12px", "--output", "o.bmp"},
                       "--size must be a whole number from 1 to 32627"},
        UsageErrorCase{{"--from-dir", "d", "--size", "99999999999999999999", "--output", "o.bmp"},
                       "--size must be a whole number from 1 to 32627"},
        UsageErrorCase{{"--from-dir", "d", "--per-row", "400", "--output", "o.bmp"},
                       "--per-row 400 with --size 100 makes a picture 40000 pixels wide, more "
                       "than the 32627 a picture can have: use --per-row 326 or less, or --size "
                       "81 or less"},
        UsageErrorCase{
            {"--from-dir", "d", "--per-row", "2", "--size", "20000", "--output", "o.bmp"},
            "--per-row 2 with --size 20000 makes a picture 40000 pixels wide, more "
            "than the 32627 a picture can have: use --per-row 1 or less, or --size "
            "16313 or less"},
        UsageErrorCase{{"--from-dir", "d", "--image-budget-mb", "0", "--output", "o.bmp"},
                       "--image-budget-mb must be a whole number of 1 or more"},
        UsageErrorCase{{"--forum", "IE", "--pages", "abc", "--output", "o"},
                       "--pages must be a whole number from 1 to 100000"},
        UsageErrorCase{{"--forum", "IE", "--pages", "0", "--output", "o"},
                       "--pages must be a whole number from 1 to 100000"},
        UsageErrorCase{{"--forum", "IE", "--pages", "100001", "--output", "o"},
                       "--pages must be a whole number from 1 to 100000"},
        UsageErrorCase{{"--forum", "IE", "--pages", "-3", "--output", "o"},
                       "--pages must be a whole number from 1 to 100000"},
        UsageErrorCase{{"--forum", "IE", "--pages", "2.5", "--output", "o"},
                       "--pages must be a whole number from 1 to 100000"},
        UsageErrorCase{{"--forum", "IE", "--pages", " 2", "--output", "o"},
                       "--pages must be a whole number from 1 to 100000"},
        UsageErrorCase{{"--forum", "IE", "--pages", "99999999999999999999", "--output", "o"},
                       "--pages must be a whole number from 1 to 100000"},
        UsageErrorCase{{"--forum", "IE", "--pages", "1", "--jobs", "0", "--output", "o"},
                       "--jobs must be a whole number from 1 to 16"},
        UsageErrorCase{{"--forum", "IE", "--pages", "1", "--jobs", "17", "--output", "o"},
                       "--jobs must be a whole number from 1 to 16"},
        UsageErrorCase{{"--forum", "IE", "--pages", "1", "--retries", "11", "--output", "o"},
                       "--retries must be a whole number from 0 to 10"},
        UsageErrorCase{{"--forum", "IE", "--pages", "1", "--max-age", "7 days", "--output", "o"},
                       "--max-age must be a number of seconds, or one with a suffix s, m, h or d"},
        UsageErrorCase{{"--forum", "IE", "--pages", "1", "--max-age", "d", "--output", "o"},
                       "--max-age must be a number of seconds, or one with a suffix s, m, h or d"},
        UsageErrorCase{{"--forum", "IE", "--pages", "1", "--cache-size", "1X", "--output", "o"},
                       "--cache-size must be a number of bytes, or one with a suffix K, M, G or T"},
        UsageErrorCase{
            {"--forum", "IE", "--pages", "1", "--cache-size", "99999999T", "--output", "o"},
            "--cache-size must be a number of bytes, or one with a suffix K, M, G or T"},
        UsageErrorCase{
            {"--forum", "IE", "--pages", "1", "--no-cache", "--refresh", "--output", "o"},
            "--no-cache cannot be combined with other cache options"},
        UsageErrorCase{
            {"--forum", "IE", "--pages", "1", "--report", "-", "--format", "png", "--output", "-"},
            "--report - and --output - cannot both be the standard output"},
        UsageErrorCase{{"--from-dir", "d", "--background", "red", "--output", "o.png"},
                       "--background takes a colour as #rrggbb (hexadecimal), not red"},
        UsageErrorCase{{"--from-dir", "d", "--background=#12345", "--output", "o.png"},
                       "--background takes a colour as #rrggbb (hexadecimal), not #12345"},
        UsageErrorCase{{"--from-dir", "d", "--background", "#12345g", "--output", "o.png"},
                       "--background takes a colour as #rrggbb (hexadecimal), not #12345g"},
        UsageErrorCase{{"--from-dir", "d", "--background", "##123456", "--output", "o.png"},
                       "--background takes a colour as #rrggbb (hexadecimal), not ##123456"},
        UsageErrorCase{{"--from-dir", "d", "--gap", "-1", "--output", "o.png"},
                       "--gap must be a whole number of pixels from 0 to 32627, not -1"},
        UsageErrorCase{{"--from-dir", "d", "--margin", "32628", "--output", "o.png"},
                       "--margin must be a whole number of pixels from 0 to 32627, not 32628"},
        UsageErrorCase{{"--from-dir", "d", "--output", "o.png", "--gap"}, "--gap needs a value"},
        UsageErrorCase{{"--from-dir", "d", "--width", "0", "--output", "o.png"},
                       "--width must be a whole number of pixels from 1 to 32627, not 0"},
        UsageErrorCase{{"--from-dir", "d", "--per-row", "5", "--width", "300", "--output", "o"},
                       "--width applies to --per-row auto, not --per-row 5"},
        UsageErrorCase{{"--from-dir", "d", "--shape", "oval", "--output", "o.png"},
                       "--shape takes square, rounded or circle, not oval"},
        UsageErrorCase{{"--from-dir", "d", "--missing", "gone", "--output", "o.png"},
                       "--missing takes white, placeholder or leave-out, not gone"},
        UsageErrorCase{{"--from-dir", "d", "--style", "fancy", "--output", "o.png"},
                       "--style takes poster, not fancy"},
        UsageErrorCase{{"--from-dir", "d", "--fit", "fill", "--output", "o.png"},
                       "--fit takes cover, contain or stretch, not fill"},
        UsageErrorCase{{"--from-dir", "d", "--align", "right", "--output", "o.png"},
                       "--align takes center or left, not right"},
        UsageErrorCase{{"--from-dir", "d", "--names=yes", "--output", "o.png"},
                       "--names takes no value"},
        UsageErrorCase{{"--from-dir", "d", "--no-title=1", "--output", "o.png"},
                       "--no-title takes no value"},
        UsageErrorCase{{"--from-dir", "d", "--title=", "--output", "o.png"},
                       "--title= needs a text (--title alone gives the default line, --no-title "
                       "none)"},
        // A text that could be an option must be given with '='.
        UsageErrorCase{{"--from-dir", "d", "--title", "-x-", "--output", "o.png"},
                       "unknown option -x-"},
        UsageErrorCase{{"--from-dir", "d", "--per-row", "Auto", "--output", "o.png"},
                       "--per-row must be a whole number from 1 to 32627, or auto"},
        UsageErrorCase{{"--from-dir", "d", "--html", "", "--output", "o.png"},
                       "--html needs the name of a file"},
        UsageErrorCase{{"--from-dir", "d", "--html", "-", "--output", "o.png"},
                       "--html needs the name of a file"},
        UsageErrorCase{{"--from-dir", "d", "--html", "p.html", "--format", "png", "--output", "-"},
                       "--html needs --output to name a file, for the page to link to it"},
        UsageErrorCase{{"--from-dir", "d", "--page-address", "https://x.org/", "--output", "o"},
                       "--page-address needs --html"},
        UsageErrorCase{{"--from-dir", "d", "--html", "p.html", "--page-address",
                        "javascript:alert(1)", "--output", "o.png"},
                       "--page-address needs an http:// or https:// address"},
        UsageErrorCase{{"--from-dir", "d", "--html", "p.html", "--page-address",
                        "https://x.org/\"><script>", "--output", "o.png"},
                       "--page-address needs an http:// or https:// address"},
        UsageErrorCase{{"--from-dir", "d", "--html", "p.html", "--page-address", "http:///p.html",
                        "--output", "o.png"},
                       "--page-address needs an http:// or https:// address"},
        UsageErrorCase{{"--from-dir", "d", "--deadline", "0", "--output", "o.bmp"},
                       "--deadline must be a number of seconds above 0, or one with a suffix s, "
                       "m, h or d"},
        UsageErrorCase{{"--forum", "IE", "--pages", "1", "--deadline", "1w", "--output", "o"},
                       "--deadline must be a number of seconds above 0, or one with a suffix s, "
                       "m, h or d"},
        UsageErrorCase{{"--forum", "IE", "--pages", "1", "--deadline=-5m", "--output", "o"},
                       "--deadline must be a number of seconds above 0, or one with a suffix s, "
                       "m, h or d"},
        UsageErrorCase{
            {"--forum", "IE", "--pages", "1", "--deadline", "99999999d", "--output", "o"},
            "--deadline must be a number of seconds above 0, or one with a suffix s, "
            "m, h or d"}));

}  // namespace
}  // namespace cli
