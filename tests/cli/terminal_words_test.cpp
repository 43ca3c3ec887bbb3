// What the terminal tool says on stderr: warnings that name what was drawn, kept under --quiet,
// and a harvest's progress whose count of open requests is the run's own.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "tests/cli/run_collage.h"
#include "tests/picture/test_pictures.h"
#include "tools/sample-forum/sample_forum.h"

namespace cli {
namespace {

using picture::testing::SolidJpeg;
using picture::testing::TempFolder;
using picture::testing::WriteBytes;
using testing::Outcome;
using testing::RunCollage;

// A folder of one picture and one file that is none: the warning about the second says what
// took its place, with --quiet as without; only the summary goes with --quiet.
TEST(TerminalWordsTest, AWarningSaysWhatWasDrawnAndSurvivesQuiet) {
    TempFolder pictures, work;
    WriteBytes(pictures.path() / "a.jpg", SolidJpeg(20, 20, {200, 30, 30}));
    WriteBytes(pictures.path() / "b.txt", {'n', 'o', 't', 'e', 's'});
    const std::string warning =
        "mosaro-collage: " + (pictures.path() / "b.txt").string() + ": not a picture; ";
    struct Case {
        std::vector<std::string> style;
        std::string inPlace;  // the warning's end
        std::string summaryEnd;
    };
    const Case cases[] = {
        {{}, "its cell stays white", "missing: 1 not a picture\n"},
        {{"--style", "poster"},
         "drew a placeholder",
         "missing: 1 not a picture; placeholders drawn in their place\n"},
        {{"--style", "poster", "--missing", "white"},
         "its cell stays white",
         "missing: 1 not a picture\n"},
        {{"--style", "poster", "--missing", "leave-out"},
         "left out of the picture",
         "missing: 1 not a picture; left out of the picture\n"},
        {{"--fill", "circle", "--missing", "placeholder"},
         "drew a placeholder",
         "missing: 1 not a picture; placeholders drawn in their place\n"},
    };
    for (const Case& c : cases) {
        for (const bool quiet : {false, true}) {
            std::vector<std::string> args = {"--from-dir", pictures.path().string(), "--output",
                                             (work.path() / "g.png").string()};
            args.insert(args.end(), c.style.begin(), c.style.end());
            if (quiet) {
                args.push_back("-q");
            }
            const Outcome run = RunCollage(work, args);
            const std::string label = c.inPlace + (quiet ? " (quiet)\n" : "\n");
            ASSERT_EQ(run.status, 0) << label << run.err;
            EXPECT_NE(run.err.find(warning + c.inPlace + "\n"), std::string::npos)
                << label << run.err;
            if (quiet) {
                // Neither progress nor the summary.
                EXPECT_EQ(run.err.find("writing "), std::string::npos) << label << run.err;
                EXPECT_EQ(run.err.find(" drawn"), std::string::npos) << label << run.err;
            } else {
                EXPECT_TRUE(run.err.ends_with(c.summaryEnd)) << label << run.err;
            }
        }
    }
}

// A forum whose avatars are no pictures: the harvest's summary says placeholders took their
// place in a poster, and nothing more for the plain grid's white cells.
TEST(TerminalWordsTest, TheHarvestSummarySaysWhatTookTheMissingAvatarsPlace) {
    sample_forum::Options options;
    options.membersPerForum = 3;
    options.avatarBytes = "no picture";
    sample_forum::SampleForum forum(options);
    ASSERT_NE(forum.Start(), 0);
    ::setenv("MOSARO_FORUM_HOST", forum.HostAndPort().c_str(), 1);
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "missing: 3 not a picture\n"},
        {{"--style", "poster"}, "missing: 3 not a picture; placeholders drawn in their place\n"},
    };
    for (const auto& [style, end] : cases) {
        TempFolder work;
        std::vector<std::string> args = {"--forum",
                                         "x",
                                         "--pages",
                                         "1",
                                         "--no-cache",
                                         "--output",
                                         (work.path() / "g.png").string()};
        args.insert(args.end(), style.begin(), style.end());
        const Outcome run = RunCollage(work, args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.err.ends_with(end)) << run.err;
    }
    ::unsetenv("MOSARO_FORUM_HOST");
}

// The counts of "N 个请求进行中" in the harvest's progress lines.
std::vector<int> OpenCounts(const std::string& err) {
    static const std::regex open(
        "(\\d+) \xe4\xb8\xaa\xe8\xaf\xb7\xe6\xb1\x82\xe8\xbf\x9b\xe8\xa1"
        "\x8c\xe4\xb8\xad");  // 个请求进行中
    std::vector<int> counts;
    for (std::sregex_iterator it(err.begin(), err.end(), open), end; it != end; ++it) {
        counts.push_back(std::stoi((*it)[1].str()));
    }
    return counts;
}

// With answers slow enough for the progress to show the run, its lines show the requests open,
// several at once and never more than --jobs; the line of a step done, often the only one of a
// quick run, counts none as open.
TEST(TerminalWordsTest, TheProgressCountsTheRequestsOpen) {
    // "会员 60/60 (100%)"
    const std::string membersDone = "\u4f1a\u5458 60/60 (100%)";
    for (const int rtt : {60, 0}) {
        sample_forum::Options options;
        options.membersPerForum = 60;
        options.rtt = std::chrono::milliseconds(rtt);
        sample_forum::SampleForum forum(options);
        ASSERT_NE(forum.Start(), 0);
        ::setenv("MOSARO_FORUM_HOST", forum.HostAndPort().c_str(), 1);
        TempFolder work;
        const Outcome run =
            RunCollage(work, {"--forum", "x", "--pages", "3", "--no-cache", "--jobs", "4",
                              "--output", (work.path() / "g.png").string()});
        ::unsetenv("MOSARO_FORUM_HOST");
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<int> counts = OpenCounts(run.err);
        for (const int count : counts) {
            EXPECT_LE(count, 4) << rtt << "\n" << run.err;
        }
        if (rtt > 0) {
            // Four jobs wait on answers of 60 ms or more: the lines show several open at once.
            EXPECT_TRUE(std::any_of(counts.begin(), counts.end(), [](int n) { return n > 1; }))
                << run.err;
        }
        const std::size_t done = run.err.find(membersDone);
        ASSERT_NE(done, std::string::npos) << run.err;
        const std::string doneLine = run.err.substr(done, run.err.find('\n', done) - done);
        EXPECT_TRUE(OpenCounts(doneLine).empty()) << doneLine;
    }
}

}  // namespace
}  // namespace cli
