// The styled picture of a forum's members, its report and its page, against the sample forum.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/cli/run_collage.h"
#include "tests/cli/styled_test_support.h"
#include "tests/picture/test_pictures.h"
#include "tests/support/test_forum.h"
#include "tools/sample-forum/forum_pages.h"

namespace cli {
namespace {

using picture::testing::ReadBytes;
using picture::testing::ReadText;
using picture::testing::Rgb;
using picture::testing::TempFolder;
using testing::BmpPixel;
using testing::Outcome;
using testing::ReadReport;
using testing::ReportEntry;
using testing::RunCollage;

// Points the tool at the sample forum through the environment, which each child process inherits.
class StyledForumTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("MOSARO_FORUM_HOST", mosaro_test::Forum().HostAndPort().c_str(), 1);
        // Drains requests left by earlier tests, so Requests() sees only this test's requests.
        mosaro_test::Forum().TakeRequests();
    }
    void TearDown() override { ::unsetenv("MOSARO_FORUM_HOST"); }

    // Returns the paths asked for since the last call and empties the forum's log.
    std::vector<std::string> Requests() {
        std::vector<std::string> targets;
        for (const auto& request : mosaro_test::Forum().TakeRequests()) {
            targets.push_back(request.target);
        }
        return targets;
    }
};

// Every member's face shows its avatar where the report says, captioned with its name in
// UTF-8, under the default title; the page links each face to the member's home page.
TEST_F(StyledForumTest, FacesNamesTitleAndLinksOfARealHarvest) {
    TempFolder work;
    const auto output = work.path() / "g.bmp";
    const auto report = work.path() / "r.jsonl";
    const auto page = work.path() / "g.html";
    const Outcome run =
        RunCollage(work, {"--forum", "合影", "--pages", "1", "--no-cache", "--style", "poster",
                          "--per-row", "5", "--size", "40", "--report", report.string(), "--html",
                          page.string(), "--output", output.string()});
    ASSERT_EQ(run.status, 0) << run.err;

    const std::vector<ReportEntry> entries = ReadReport(ReadText(report));
    // The sample forum's first page lists 20 members.
    ASSERT_EQ(entries.size(), 20u);
    const std::vector<std::uint8_t> bmp = ReadBytes(output);
    const std::string html = ReadText(page);
    // The href appends the member's name exactly as the forum spells it, percent-coding included.
    const std::string home = "http://" + mosaro_test::Forum().HostAndPort() + "/home/main?un=";
    EXPECT_NE(html.find("<title>合影吧 · 20 位会员 · "), std::string::npos) << html;
    EXPECT_NE(html.find("<img src=\"g.bmp\" width=\"" + std::to_string(testing::BmpWidth(bmp)) +
                        "\" height=\"" + std::to_string(testing::BmpHeight(bmp)) + "\""),
              std::string::npos)
        << html;
    int chinese = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ReportEntry& entry = entries[i];
        ASSERT_TRUE(entry.face) << i;
        // Five a row: member 7 is at row 1, column 2.
        EXPECT_EQ(entry.row, long(i / 5));
        EXPECT_EQ(entry.column, long(i % 5));
        // Half the sample forum's names are Chinese, percent-coded GBK on the forum.
        if (entry.forumName.starts_with("%")) {
            ++chinese;
            // A CJK character from U+4E00 up starts with a UTF-8 lead byte of 0xE4 or more, which
            // shows the GBK name was converted.
            EXPECT_TRUE(static_cast<unsigned char>(entry.name[0]) >= 0xE4) << entry.name;
        }
        ASSERT_TRUE(entry.caption) << i;
        EXPECT_FALSE(entry.caption->empty()) << i;
        // The caption may be cut, but its first three bytes (one CJK character, or three ASCII
        // ones) begin the name.
        EXPECT_TRUE(entry.name.starts_with(entry.caption->substr(0, 3))) << *entry.caption;

        const std::uint32_t colour = sample_forum::MemberColour(entry.forumName);
        // The colour is packed as 0xRRGGBB; for example, 0x3366CC gives {0x33, 0x66, 0xCC}.
        const Rgb want{std::uint8_t(colour >> 16), std::uint8_t(colour >> 8), std::uint8_t(colour)};
        const Rgb got = BmpPixel(bmp, entry.face->x + entry.face->width / 2,
                                 entry.face->y + entry.face->height / 2);
        EXPECT_TRUE(testing::Near(got, want, 8)) << "face " << i;

        const picture::PixelRect& f = *entry.face;
        const std::string area = "<area coords=\"" + std::to_string(f.x) + "," +
                                 std::to_string(f.y) + "," + std::to_string(f.x + f.width) + "," +
                                 std::to_string(f.y + f.height) + "\" href=\"" + home +
                                 entry.forumName + "\" title=\"" + entry.name + "\"";
        EXPECT_NE(html.find(area), std::string::npos) << area;
    }
    // Ten of the 20 names are Chinese.
    EXPECT_EQ(chinese, 10);
}

// What cannot be made is refused before an avatar is asked for: a page that would replace the
// picture before anything at all, a picture too tall once the members are counted.
TEST_F(StyledForumTest, RefusalsComeBeforeAnyAvatarIsFetched) {
    TempFolder work;
    const std::string output = (work.path() / "g.png").string();
    Outcome run = RunCollage(work, {"--forum", "合影", "--pages", "1", "--no-cache", "--names",
                                    "--html", output, "--output", output});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("are the same file"), std::string::npos) << run.err;
    // The clash is found before even the member list is asked for.
    EXPECT_EQ(Requests(), std::vector<std::string>{});

    run = RunCollage(work, {"--forum", "合影", "--pages", "1", "--no-cache", "--style", "poster",
                            "--per-row", "1", "--size", "2000", "--output", output});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("nothing fetched"), std::string::npos) << run.err;
    // Every request allowed here is under /f/like/furank, so no avatar was asked for.
    for (const std::string& target : Requests()) {
        EXPECT_TRUE(target.starts_with("/f/like/furank")) << target;
    }
    EXPECT_TRUE(work.Entries().empty());
}

}  // namespace
}  // namespace cli
