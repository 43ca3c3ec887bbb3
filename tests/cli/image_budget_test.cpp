// Avatars the image budget refuses: one too large by itself is told apart from one refused only
// because the avatars kept before it held the budget.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <string>
#include <vector>

#include "tests/cli/run_collage.h"
#include "tests/cli/styled_test_support.h"
#include "tests/picture/test_pictures.h"
#include "tools/sample-forum/sample_forum.h"

namespace cli {
namespace {

using picture::testing::ReadBytes;
using picture::testing::SolidJpeg;
using picture::testing::TempFolder;
using testing::ReadReport;
using testing::RunCollage;

// Four members, each with an 800 x 800 avatar (1.9 MB decoded), drawn at that size under a
// budget of 1 MiB (less than one avatar) or 5 MiB (room for one or two).
TEST(ImageBudgetTest, TheReportSaysWhetherTheAvatarOrTheOthersHeldTheBudget) {
    sample_forum::Options options;
    options.membersPerForum = 4;
    const std::vector<std::uint8_t> avatar = SolidJpeg(800, 800, {30, 120, 200});
    options.avatarBytes.assign(avatar.begin(), avatar.end());
    sample_forum::SampleForum forum(options);
    ASSERT_NE(forum.Start(), 0);
    ::setenv("MOSARO_FORUM_HOST", forum.HostAndPort().c_str(), 1);

    for (const char* budget : {"1", "5"}) {
        TempFolder work;
        const auto report = work.path() / "r.jsonl";
        const testing::Outcome run =
            RunCollage(work, {"--forum", "big", "--pages", "1", "--no-cache", "--image-budget-mb",
                              budget, "--per-row", "2", "--size", "800", "--report",
                              report.string(), "--output", (work.path() / "g.bmp").string()});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::uint8_t> lines = ReadBytes(report);
        std::map<std::string, int> outcomes;
        for (const testing::ReportEntry& entry : ReadReport({lines.begin(), lines.end()})) {
            ++outcomes[entry.outcome];
        }
        if (std::string(budget) == "1") {
            EXPECT_EQ(outcomes, (std::map<std::string, int>{{"too_large", 4}}));
            EXPECT_NE(run.err.find("missing: 4 refused as too large\n"), std::string::npos)
                << run.err;
        } else {
            EXPECT_GE(outcomes["drawn"], 1);
            EXPECT_GE(outcomes["budget_full"], 1);
            EXPECT_EQ(outcomes["drawn"] + outcomes["budget_full"], 4) << run.err;
            EXPECT_NE(run.err.find(std::to_string(outcomes["budget_full"]) +
                                   " refused as other avatars held the image budget\n"),
                      std::string::npos)
                << run.err;
        }
    }
    ::unsetenv("MOSARO_FORUM_HOST");
}

}  // namespace
}  // namespace cli
