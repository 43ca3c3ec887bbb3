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

using picture::testing::ReadBytes;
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
// quick run, counts none as open. In Chinese, whose words the counts are read from.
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
        const Outcome run = RunCollage(work,
                                       {"--forum", "x", "--pages", "3", "--no-cache", "--jobs", "4",
                                        "--output", (work.path() / "g.png").string()},
                                       0, {"LANG=zh_CN.UTF-8"});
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

// The words of one language, as a run in it says them.
struct Language {
    std::vector<std::string> environment;  // over the test's own, whose locale is unknown
    bool chinese;
};

// English unless a Chinese locale names the messages: LC_ALL over LC_MESSAGES over LANG, and
// LANGUAGE over all of them, as GNU programs read them. The machines the tests run on may have
// generated no Chinese locale (containers and a fresh Debian have only C.UTF-8): the Chinese
// cases then show that such a locale still gives Chinese.
const Language kLanguages[] = {
    {{}, false},  // the tests' default: LANG=C
    {{"LANG=en_US.UTF-8"}, false},
    {{"LANG=zh_CN.UTF-8"}, true},
    {{"LANG=zh_CN"}, true},
    {{"LANG=zh_TW.UTF-8"}, true},  // the one Chinese catalogue serves every Chinese locale
    {{"LANG=C", "LC_MESSAGES=zh_CN.UTF-8"}, true},
    {{"LANG=C", "LC_ALL=zh_CN.UTF-8"}, true},
    {{"LANG=zh_CN.UTF-8", "LC_ALL=C"}, false},
    {{"LANG=zh_CN.UTF-8", "LANGUAGE=en"}, false},
    {{"LANG=en_US.UTF-8", "LANGUAGE=zh_CN"}, true},
};

std::string Described(const Language& language) {
    std::string text;
    for (const std::string& variable : language.environment) {
        text += variable + " ";
    }
    return text.empty() ? "(the default) " : text;
}

// A folder run with a file that is no picture, in each language: the warning, the progress, the
// summary, a usage error, a layout refused and a failure with the system's reason come in that
// language and no other, in UTF-8 (a system's reason in Chinese once came out as question marks).
TEST(TerminalWordsTest, AFolderRunSpeaksTheLanguageOfItsLocale) {
    TempFolder pictures, work;
    WriteBytes(pictures.path() / "a.jpg", SolidJpeg(20, 20, {200, 30, 30}));
    WriteBytes(pictures.path() / "b.txt", {'n', 'o', 't', 'e', 's'});
    const std::string output = (work.path() / "g.png").string();
    const std::string notAPicture = (pictures.path() / "b.txt").string();
    const std::string nowhere = (work.path() / "missing" / "g.png").string();
    struct Words {
        std::vector<std::string> run;
        std::string usage, refusal, cannotWrite;
    };
    const Words english{
        {"mosaro-collage: " + notAPicture + ": not a picture; drew a placeholder\n",
         "writing " + output + " (", "drawing: 2 of 2\n",
         "mosaro-collage: 2 files, 1 picture drawn; missing: 1 not a picture; placeholders drawn "
         "in their place\n"},
        "mosaro-collage: --shape takes square, rounded or circle, not oval (see --help)\n",
        "mosaro-collage: margins of 20000 pixels leave no room within 32627 pixels: the margin may "
        "be at most 16313 (see --help)\n",
        "mosaro-collage: cannot write " + nowhere + ": "};
    const Words chinese{
        {"mosaro-collage: " + notAPicture + "：不是图片；画了占位图\n", "正在写入 " + output + "（",
         "绘制：2 / 2\n",
         "mosaro-collage: 2 个文件，画出 1 张图片；缺少：1 个不是图片；它们的位置画了占位图\n"},
        "mosaro-collage: --shape 只能是 square、rounded 或 circle，不能是 oval（见 --help）\n",
        "mosaro-collage: 20000 像素的边距在 32627 像素之内没有留下空间：边距最多 16313（见 "
        "--help）\n",
        "mosaro-collage: 无法写入 " + nowhere + "："};
    for (const Language& language : kLanguages) {
        const Words& words = language.chinese ? chinese : english;
        const Words& other = language.chinese ? english : chinese;
        const Outcome run = RunCollage(
            work, {"--from-dir", pictures.path().string(), "--style", "poster", "--output", output},
            0, language.environment);
        ASSERT_EQ(run.status, 0) << Described(language) << run.err;
        const Outcome wrong = RunCollage(
            work, {"--from-dir", pictures.path().string(), "--shape", "oval", "--output", output},
            0, language.environment);
        ASSERT_EQ(wrong.status, 2) << Described(language) << wrong.err;
        EXPECT_EQ(wrong.err, words.usage) << Described(language);
        const Outcome refused = RunCollage(work,
                                           {"--from-dir", pictures.path().string(), "--style",
                                            "poster", "--margin", "20000", "--output", output},
                                           0, language.environment);
        EXPECT_EQ(refused.err, words.refusal) << Described(language);
        const Outcome failed =
            RunCollage(work, {"--from-dir", pictures.path().string(), "-q", "--output", nowhere}, 0,
                       language.environment);
        ASSERT_EQ(failed.status, 1) << Described(language) << failed.err;
        const std::size_t cannot = failed.err.find(words.cannotWrite);
        ASSERT_NE(cannot, std::string::npos) << Described(language) << failed.err;
        EXPECT_EQ(failed.err.find('?', cannot), std::string::npos)
            << Described(language) << failed.err;
        for (std::size_t i = 0; i < words.run.size(); ++i) {
            EXPECT_NE(run.err.find(words.run[i]), std::string::npos)
                << Described(language) << words.run[i] << "\n"
                << run.err;
            EXPECT_EQ(run.err.find(other.run[i]), std::string::npos)
                << Described(language) << other.run[i] << "\n"
                << run.err;
        }
    }
}

// A harvest in English and in Chinese: the progress lines, the harvest's own status (which it
// words in Chinese for the desktop program) and the summary; then a forum that cannot be read.
TEST(TerminalWordsTest, AHarvestSpeaksTheLanguageOfItsLocale) {
    sample_forum::Options options;
    options.membersPerForum = 3;
    // Answers slow enough for each step to be drawn while it runs, with the harvest's status.
    options.rtt = std::chrono::milliseconds(150);
    sample_forum::SampleForum forum(options);
    ASSERT_NE(forum.Start(), 0);
    sample_forum::Options failing;
    failing.faults.unavailable = 1000;
    sample_forum::SampleForum down(failing);
    ASSERT_NE(down.Start(), 0);
    struct Words {
        std::vector<std::string> run;
        std::string unreachable;
    };
    const Words english{
        {"ranking pages 0/1 (0%)", "members 3/3 (100%)", ": fetching the avatar of ",
         "mosaro-collage: 3 members, 3 avatars drawn (0 from the cache)\n"},
        ": server error (the server answered 503); nothing written\n"};
    const Words chinese{{"排名页 0/1 (0%)", "会员 3/3 (100%)", "：正在提取",
                         "mosaro-collage: 3 位会员，画出 3 个头像（0 个来自缓存）\n"},
                        "：服务器出错（服务器回答了 503）；什么也没有写入\n"};
    for (const Language& language : {kLanguages[0], kLanguages[2]}) {
        const Words& words = language.chinese ? chinese : english;
        TempFolder work;
        std::vector<std::string> environment = language.environment;
        environment.push_back("MOSARO_FORUM_HOST=" + forum.HostAndPort());
        const Outcome run = RunCollage(work,
                                       {"--forum", "x", "--pages", "1", "--no-cache", "--output",
                                        (work.path() / "g.png").string()},
                                       0, environment);
        ASSERT_EQ(run.status, 0) << Described(language) << run.err;
        for (const std::string& expected : words.run) {
            EXPECT_NE(run.err.find(expected), std::string::npos)
                << Described(language) << expected << "\n"
                << run.err;
        }
        environment.back() = "MOSARO_FORUM_HOST=" + down.HostAndPort();
        const Outcome unreachable =
            RunCollage(work,
                       {"--forum", "x", "--pages", "1", "--no-cache", "--retries", "0", "--output",
                        (work.path() / "g.png").string()},
                       0, environment);
        EXPECT_EQ(unreachable.status, 3) << unreachable.err;
        EXPECT_TRUE(unreachable.err.ends_with(words.unreachable))
            << Described(language) << unreachable.err;
    }
}

// What a run writes is data, not words: the picture, the report and the page are the same bytes
// in either language, the title's date and every number included.
TEST(TerminalWordsTest, TheFilesWrittenAreTheSameInEitherLanguage) {
    sample_forum::SampleForum forum(sample_forum::Options{.membersPerForum = 5});
    ASSERT_NE(forum.Start(), 0);
    TempFolder pictures;
    WriteBytes(pictures.path() / "a.jpg", SolidJpeg(20, 20, {200, 30, 30}));
    WriteBytes(pictures.path() / "b.txt", {'n', 'o', 't', 'e', 's'});
    const std::vector<std::string> runs[] = {
        {"--forum", "x", "--pages", "1", "--no-cache", "--style", "poster"},
        {"--from-dir", pictures.path().string(), "--names", "--shape", "circle"},
        {"--from-dir", pictures.path().string(), "--mosaic", (pictures.path() / "a.jpg").string()},
    };
    for (const std::vector<std::string>& mode : runs) {
        std::vector<std::vector<std::uint8_t>> written[2];
        for (const bool chinese : {false, true}) {
            TempFolder work;
            std::vector<std::string> args = mode;
            for (const char* file : {"--output g.jpg", "--report g.jsonl", "--html g.html"}) {
                const std::string_view option(file);
                args.emplace_back(option.substr(0, option.find(' ')));
                args.push_back((work.path() / option.substr(option.find(' ') + 1)).string());
            }
            const Outcome run = RunCollage(work, args, 0,
                                           {chinese ? "LANG=zh_CN.UTF-8" : "LANG=C",
                                            "MOSARO_FORUM_HOST=" + forum.HostAndPort()});
            ASSERT_EQ(run.status, 0) << run.err;
            for (const char* name : {"g.jpg", "g.jsonl", "g.html"}) {
                written[chinese].push_back(ReadBytes(work.path() / name));
                ASSERT_FALSE(written[chinese].back().empty()) << name;
            }
        }
        EXPECT_EQ(written[0], written[1]) << mode.front();
    }
}

}  // namespace
}  // namespace cli
