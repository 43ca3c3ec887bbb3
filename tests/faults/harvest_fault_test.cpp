// Hostile forum pages: avatar addresses that point outside the web and member names that try
// to add header lines. The run must complete, give "0" for such members and send nothing bad.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "harvest/harvest.h"
#include "tests/faults/counting_host.h"
#include "tests/faults/raw_server.h"
#include "tests/support/test_forum.h"
#include "web/url_coding.h"

namespace faults {
namespace {

class HarvestFaultTest : public ::testing::Test {
  protected:
    void SetUp() override {
        forum_.ClearCanned();
        forum_.TakeRequests();
        ::setenv("MOSARO_FORUM_HOST", forum_.HostAndPort().c_str(), 1);
    }
    void TearDown() override { forum_.ClearCanned(); }

    void Can(const std::string& target, const std::string& body) {
        sample_forum::CannedResponse response;
        response.body = body;
        forum_.SetCanned(target, response);
    }
    // One ranking page of `forum` naming `names` verbatim.
    void CanRanking(const std::string& forum, const std::vector<std::string>& names) {
        std::string page = "<ul>";
        for (const std::string& name : names)
            page += "<li><a username=\"" + name + "\" href=\"#\">x</a></li>";
        Can("/f/like/furank?kw=" + web::PercentEncode(forum) + "&pn=1", page + "</ul>");
    }
    static std::string Panel(const std::string& avatar) {
        return "<div><img class=\"head_img\" src=\"" + avatar + "\" /></div>";
    }
    web::TextList Harvest(const std::string& forum) {
        CountingHost host(forum, "1");
        harvest::Harvest harvest(host);
        harvest.Start();
        EXPECT_TRUE(host.WaitForCompletions(1));
        harvest.Stop();
        return harvest.AvatarIdList();
    }

    sample_forum::SampleForum& forum_ = mosaro_test::Forum();
};

TEST_F(HarvestFaultTest, AnAvatarOutsideTheWebGivesZeroAndIsNeverFetched) {
    RawServer ftp([](RawConnection& c, const std::string&) { c.Send("220 ready\r\n"); });
    const std::string ftpAddress = "ftp://127.0.0.1:" + std::to_string(ftp.Port()) + "/a.bmp";
    const std::vector<std::string> addresses = {
        "file:///etc/passwd", "FILE:///etc/passwd",  "file:/etc/passwd",   " file:///etc/passwd",
        ftpAddress,           "gopher://127.0.0.1/", "dict://127.0.0.1:1/"};
    std::vector<std::string> names;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        names.push_back("m" + std::to_string(i));
        Can("/i/data/panel?un=" + names.back(), Panel(addresses[i]));
    }
    CanRanking("elsewhere", names);

    EXPECT_EQ(Harvest("elsewhere"), web::TextList(addresses.size(), "0"));
    EXPECT_EQ(ftp.Accepted(), 0);
}

TEST_F(HarvestFaultTest, ANameHoldingCrLfCannotAddAHeaderLine) {
    CanRanking("split", {"a\r\nX-Injected: yes", "b%0D%0AX-Injected:%20yes", "c\nX-Injected: yes"});

    // The forum answers any name's panel, so the members get their avatars.
    EXPECT_EQ(Harvest("split").size(), 3u);
    const auto requests = forum_.TakeRequests();
    ASSERT_GE(requests.size(), 4u);  // the ranking page, three panels, the avatars
    for (const sample_forum::ReceivedRequest& request : requests) {
        EXPECT_EQ(request.target.find_first_of("\r\n "), std::string::npos) << request.target;
        EXPECT_EQ(request.headers.count("X-Injected"), 0u) << request.head;
        // The Referer carries the name's own bytes without its line breaks: still one line.
        EXPECT_EQ(request.head.find("\nX-Injected"), std::string::npos) << request.head;
    }
}

}  // namespace
}  // namespace faults
