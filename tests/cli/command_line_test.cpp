#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "tests/support/printable.h"

namespace cli {
namespace {

bool Parse(std::vector<std::string_view> args, CommandLine& line, std::string& error) {
    return ParseCommandLine(args, line, error);
}

TEST(CommandLineTest, ReadsTheFolderModeWithDefaults) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(Parse({"--from-dir", "pics", "--output", "out.bmp"}, line, error)) << error;
    EXPECT_EQ(line.mode, CommandLine::Mode::FromDir);
    EXPECT_EQ(line.fromDir.folder, "pics");
    EXPECT_EQ(line.fromDir.perRowText, "10");
    EXPECT_EQ(line.fromDir.sizeText, "100");
    EXPECT_EQ(line.fromDir.outputPath, "out.bmp");

    // Numbers stay text, read later as the edit boxes are.
    ASSERT_TRUE(
        Parse({"--per-row=abc", "--size", "-5", "--from-dir=d", "--output=o"}, line, error));
    EXPECT_EQ(line.fromDir.perRowText, "abc");
    EXPECT_EQ(line.fromDir.sizeText, "-5");
}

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
}

TEST(CommandLineTest, HelpWinsOverEverythingElse) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(Parse({"--bogus", "--help"}, line, error));
    EXPECT_EQ(line.mode, CommandLine::Mode::Help);
    line = {};
    ASSERT_TRUE(Parse({"--from-dir", "d", "-h"}, line, error));
    EXPECT_EQ(line.mode, CommandLine::Mode::Help);
}

struct UsageErrorCase {
    std::vector<std::string_view> args;
    std::string_view message;
};

void PrintTo(const UsageErrorCase& c, std::ostream* os) {
    if (c.args.empty())
        *os << "no arguments";
    for (std::size_t i = 0; i < c.args.size(); ++i)
        *os << (i ? " " : "") << mosaro_test::Escaped(c.args[i]);
}

class UsageErrorTest : public ::testing::TestWithParam<UsageErrorCase> {};

TEST_P(UsageErrorTest, GivesAOneLineReason) {
    CommandLine line;
    std::string error;
    EXPECT_FALSE(Parse(GetParam().args, line, error));
    EXPECT_EQ(error, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrorTest,
    ::testing::Values(
        UsageErrorCase{{}, "--from-dir or --forum is required"},
        UsageErrorCase{{"--from-dir", "d"}, "--output FILE is required"},
        UsageErrorCase{{"--from-dir", "d", "--output="}, "--output FILE is required"},
        UsageErrorCase{{"--from-dir", "d", "--output"}, "--output needs a value"},
        UsageErrorCase{{"--from-dir", "d", "--from-dir", "e", "--output", "o"},
                       "--from-dir given twice"},
        UsageErrorCase{{"--from-dir", "d", "--colour", "red"}, "unknown option --colour"},
        UsageErrorCase{{"--from-dir", "d", "stray"}, "unexpected argument stray"},
        UsageErrorCase{{"--forum", "IE", "--output", "o"}, "--forum needs --pages"},
        UsageErrorCase{{"--pages", "2", "--output", "o"}, "--pages needs --forum"},
        UsageErrorCase{{"--from-dir", "d", "--forum", "IE", "--pages", "1", "--output", "o"},
                       "--from-dir cannot be combined with --forum or --pages"}));

}  // namespace
}  // namespace cli
