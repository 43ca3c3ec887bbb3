// The member records a completed run leaves beside its avatar list, and the ranking pages it
// could not read.

#include <gtest/gtest.h>

#include <cstdlib>

#include "harvest/harvest.h"
#include "picture/image_registry.h"
#include "tests/harvest/forum_fixture.h"
#include "tests/support/test_forum.h"
#include "web/url_coding.h"

namespace harvest_test {
namespace {

// Each test shares one sample forum; SetUp wipes its canned answers and drains the requests it
// recorded, then points the harvest at it through MOSARO_FORUM_HOST, so answers canned by an
// earlier test cannot serve this one.
class MemberRecordsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        forum_.ClearCanned();
        forum_.TakeRequests();
        ::setenv("MOSARO_FORUM_HOST", forum_.HostAndPort().c_str(), 1);
    }
    // Builds the absolute address on the sample forum, the form in which member records and page
    // failures report addresses.
    std::string Url(const std::string& target) { return "http://" + forum_.HostAndPort() + target; }
    void Can(const std::string& target, const std::string& body, int status = 200) {
        forum_.SetCanned(target, {status, "", {}, body});
    }

    // A reference to the suite-wide forum, so whatever one test cans stays until the next SetUp
    // clears it.
    sample_forum::SampleForum& forum_ = mosaro_test::Forum();
};

// Each of the five ranked members takes a different path: ann's avatar is drawn, bob's panel has
// no picture, cat's avatar answers 404, dan's avatar is HTML, and eve's panel answers 503; the
// second ranking page answers 404.
TEST_F(MemberRecordsTest, SayWhatBecameOfEveryMemberAndEveryPage) {
    const std::string kw = "/f/like/furank?kw=" + web::PercentEncode("rec") + "&pn=";
    Can(kw + "1", RankingPage({"ann", "bob", "cat", "dan", "eve"}));
    Can(kw + "2", "gone", 404);
    const std::string ann = "/avatar/ann.bmp";
    const std::string bmp = SolidBmp(4, 4, {255, 0, 0});
    Can("/i/data/panel?un=ann", PanelPage(Url(ann)));
    Can(ann, bmp);
    Can("/i/data/panel?un=bob", "<div>no picture here</div>");
    Can("/i/data/panel?un=cat", PanelPage(Url("/avatar/cat.bmp")));
    Can("/avatar/cat.bmp", "missing", 404);
    Can("/i/data/panel?un=dan", PanelPage(Url("/avatar/dan.bmp")));
    Can("/avatar/dan.bmp", "<html>not a picture</html>");
    Can("/i/data/panel?un=eve", "", 503);

    // The run asks for ranking pages 1 and 2, and the failed second page lands in PageFailures,
    // not among the members.
    RecordingHost host("rec", "2", &forum_);
    harvest::Harvest harvest(host);
    harvest.Start();
    // ASSERT, so a run that never completes stops the test before any record is read.
    ASSERT_TRUE(host.WaitForCompletions(1));
    harvest.Stop();

    // Members come back in ranking order, and the id list runs parallel to them.
    const std::vector<harvest::MemberRecord> members = harvest.Members();
    const web::TextList ids = harvest.AvatarIdList();
    ASSERT_EQ(members.size(), 5u);
    ASSERT_EQ(ids.size(), 5u);
    using harvest::AvatarOutcome;
    using harvest::RequestFailure;

    EXPECT_EQ(members[0].name, "ann");
    EXPECT_EQ(members[0].avatarAddress, Url(ann));
    EXPECT_EQ(members[0].outcome, AvatarOutcome::Drawn);
    EXPECT_EQ(std::to_string(members[0].id), ids[0]);
    EXPECT_NE(picture::FindImage(members[0].id), nullptr);
    EXPECT_EQ(members[0].httpStatus, 200);
    EXPECT_EQ(members[0].bytes, bmp.size());
    EXPECT_FALSE(members[0].fromCache);
    EXPECT_EQ(members[0].failure, RequestFailure::None);

    EXPECT_EQ(members[1].outcome, AvatarOutcome::NoAvatar);
    EXPECT_TRUE(members[1].avatarAddress.empty());
    EXPECT_EQ(members[1].failure, RequestFailure::None);

    EXPECT_EQ(members[2].outcome, AvatarOutcome::DownloadFailed);
    // A 404 on the avatar counts as Refused, and the failed address is the avatar, not the panel.
    EXPECT_EQ(members[2].failure, RequestFailure::Refused);
    EXPECT_EQ(members[2].httpStatus, 404);
    EXPECT_EQ(members[2].failedAddress, Url("/avatar/cat.bmp"));
    EXPECT_NE(members[2].failureReason.find("404"), std::string::npos);

    EXPECT_EQ(members[3].outcome, AvatarOutcome::NotAPicture);
    EXPECT_EQ(members[3].failure, RequestFailure::None);
    // 26 is the length of the HTML body: the download is counted even though it yields no picture.
    EXPECT_EQ(members[3].bytes, 26u);

    EXPECT_EQ(members[4].outcome, AvatarOutcome::DownloadFailed);
    EXPECT_EQ(members[4].failure, RequestFailure::ServerError);
    EXPECT_EQ(members[4].httpStatus, 503);
    // eve fails before any avatar address is known, so the failed address is her panel page.
    EXPECT_EQ(members[4].failedAddress, Url("/i/data/panel?un=eve"));
    // Every member without a drawn avatar has id 0, written as "0" in the id list.
    for (std::size_t i = 1; i < 5; ++i) {
        EXPECT_EQ(members[i].id, 0);
        EXPECT_EQ(ids[i], "0");
    }

    const std::vector<harvest::PageFailure> pages = harvest.PageFailures();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].address, Url(kw + "2"));
    EXPECT_EQ(pages[0].failure, RequestFailure::Refused);
    harvest.ReleaseAvatars();
}

// Starting and stopping a forum yields a port with no listener, so every connection is turned
// away.
TEST_F(MemberRecordsTest, AnUnreachableForumFailsEveryPageAndFindsNoMember) {
    sample_forum::SampleForum closed;
    ASSERT_NE(closed.Start(), 0);
    const std::string host = closed.HostAndPort();
    closed.Stop();  // nothing listens on its port now
    ::setenv("MOSARO_FORUM_HOST", host.c_str(), 1);

    RecordingHost recorder("IE", "2");
    harvest::Harvest harvest(recorder);
    harvest.Start();
    ASSERT_TRUE(recorder.WaitForCompletions(1));
    harvest.Stop();

    // With no ranking page read, no member is found; both pages are still recorded, the second
    // with the keyword percent-encoded and a CannotConnect failure.
    EXPECT_TRUE(harvest.Members().empty());
    const std::vector<harvest::PageFailure> pages = harvest.PageFailures();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].address, "http://" + host + "/f/like/furank?kw=%49%45&pn=2");
    EXPECT_EQ(pages[1].failure, harvest::RequestFailure::CannotConnect);
    EXPECT_FALSE(pages[1].failureReason.empty());
}

}  // namespace
}  // namespace harvest_test
