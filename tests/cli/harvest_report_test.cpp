// The report's lines and the cells' places, on hostile names and odd layouts.

#include "cli/harvest_report.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/printable.h"

namespace cli {
namespace {

using harvest::AvatarOutcome;
using harvest::MemberRecord;

TEST(HarvestReportTest, EveryLineIsValidJsonWhateverTheForumWrote) {
    MemberRecord member;
    // A quote, a backslash, an escape and a bell smuggled in through the percent coding, then
    // 张 in GBK; a raw GBK byte pair that is no character; a reason in no valid UTF-8.
    member.name = "%22a%5C%1B%07%D5%C5";
    member.avatarAddress = "http://x/\x81\x20.jpg";
    member.outcome = AvatarOutcome::DownloadFailed;
    member.httpStatus = 503;
    member.failure = harvest::RequestFailure::ServerError;
    member.failedAddress = member.avatarAddress;
    member.failureReason = "bad \xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 end\x7F";
    MemberPlace place;
    place.cell = CellPlace{2, 7};
    place.face = picture::PixelRect{140, 40, 20, 20};
    const std::string line = ReportLine(member, place);
    const std::string head = R"({"name":"\"a\\\u001b\u0007张","forum_name":")"
                             R"(%22a%5C%1B%07%D5%C5","avatar":"http://x/)";
    EXPECT_EQ(mosaro_test::Escaped(line.substr(0, head.size())), mosaro_test::Escaped(head));
    EXPECT_NE(
        line.find(R"("outcome":"download_failed","from_cache":false,"http_status":503,)"
                  R"("bytes":0,"row":2,"column":7,"face":{"x":140,"y":40,"width":20,"height":20},)"
                  R"("caption":null,"failure":"server error",)"),
        std::string::npos)
        << line;
    EXPECT_NE(line.find("\"reason\":\"bad \xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF"
                        "\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD end\\u007f\"}\n"),
              std::string::npos)
        << line;
    EXPECT_EQ(line.find('\x1B'), std::string::npos);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
}

TEST(HarvestReportTest, SummaryCountsTheMissingByCause) {
    std::vector<MemberRecord> members(9);
    const AvatarOutcome outcomes[] = {
        AvatarOutcome::Drawn,       AvatarOutcome::Drawn,          AvatarOutcome::Drawn,
        AvatarOutcome::NoAvatar,    AvatarOutcome::DownloadFailed, AvatarOutcome::DownloadFailed,
        AvatarOutcome::NotAPicture, AvatarOutcome::TooLarge,       AvatarOutcome::TooLarge};
    for (std::size_t i = 0; i < members.size(); ++i) {
        members[i].outcome = outcomes[i];
        members[i].fromCache = i < 2 || i == 6;  // a cached entry that is no picture is no draw
    }
    EXPECT_EQ(SummaryLine(members),
              "9 members, 3 avatars drawn (2 from the cache); missing: 1 no avatar on the panel, 2 "
              "download failed, 1 not a picture, 2 refused as too large");
    EXPECT_EQ(SummaryLine({}), "0 members, 0 avatars drawn (0 from the cache)");
}

struct PlacesCase {
    const char* perRow;
    const char* size;
    std::size_t count;
    std::vector<std::pair<long long, long long>> places;
    int width, height;
};

// The plain grid's places: a face is its whole cell, where the picture draws it.
TEST(HarvestReportTest, PlacesFollowTheLayout) {
    const PlacesCase cases[] = {
        {"3", "10", 5, {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}}, 30, 20},
        {"1", "100", 2, {{0, 0}, {1, 0}}, 100, 200},
        // Rows wider than the largest canvas wrap where the canvas ends: 32627 / 10000 = 3; the
        // canvas keeps the height of the one row asked for.
        {"5", "10000", 5, {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}}, 32627, 10000},
    };
    for (const PlacesCase& c : cases) {
        const PicturePlaces places = PlainPlaces(c.perRow, c.size, c.count);
        const std::string label = std::string(c.perRow) + " x " + c.size;
        EXPECT_EQ(places.width, c.width) << label;
        EXPECT_EQ(places.height, c.height) << label;
        ASSERT_EQ(places.members.size(), c.places.size()) << label;
        const int size = std::stoi(c.size);
        for (std::size_t i = 0; i < c.places.size(); ++i) {
            const auto [row, column] = c.places[i];
            const MemberPlace& place = places.members[i];
            EXPECT_EQ(place.cell, (CellPlace{row, column})) << label << " " << i;
            EXPECT_EQ(place.face,
                      (picture::PixelRect{int(column) * size, int(row) * size, size, size}))
                << label << " " << i;
            EXPECT_EQ(place.caption, std::nullopt);
        }
    }
}

}  // namespace
}  // namespace cli
