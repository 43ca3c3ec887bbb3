/*
 * Checks web::ReadWholeUrl against the sample forum: the exact HTTP/1.0 keep-alive head it sends,
 * and that it returns the body whatever the status. It follows redirects but returns nothing past
 * the limit, makes no request for empty or non-http addresses, and ends early on a stop. Counts
 * and heads come from the forum's log, emptied by the fixture before each test.
 */
#include <gtest/gtest.h>

#include <stop_token>
#include <thread>

#include "tests/web/http/http_test_helpers.h"
#include "web/http_request.h"

namespace {

using mosaro_test::AsString;
using mosaro_test::Forum;
using mosaro_test::ForumUrl;
using mosaro_test::OnlyRequest;
using web::ReadWholeUrl;

class ReadWholeUrlTest : public mosaro_test::ForumTest {};

TEST_F(ReadWholeUrlTest, SendsAnHttp10RequestThatKeepsItsConnection) {
    EXPECT_EQ(ReadWholeUrl(base + "/test/bytes?n=3000").size(), 3000u);
    EXPECT_EQ(ReadWholeUrl(base + "/test/bytes?n=10").size(), 10u);
    const auto requests = forum.TakeRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].head,
              "GET /test/bytes?n=3000 HTTP/1.0\r\nHost: " + forum.HostAndPort() +
                  "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n"
                  "Accept: */*\r\nConnection: Keep-Alive\r\n\r\n");
    // The same remote port for both requests shows the connection was kept, even though the
    // request speaks HTTP/1.0.
    EXPECT_EQ(requests[0].remotePort, requests[1].remotePort);
}

TEST_F(ReadWholeUrlTest, GivesTheBodyWhateverTheStatusAndFollowsRedirects) {
    EXPECT_EQ(AsString(ReadWholeUrl(base + "/no/such/page")),
              "<html><body>Not Found</body></html>");
    EXPECT_EQ(ReadWholeUrl(base + "/test/found").size(), 5u);
    // Past the redirect limit the download fails; nothing of the last answer is kept.
    EXPECT_TRUE(ReadWholeUrl(base + "/test/loop").empty());
    // One request for the missing page, two for the 302 and its target, and eleven for the loop.
    EXPECT_EQ(forum.TakeRequests().size(), 2u + 1u + 11u);
}

TEST_F(ReadWholeUrlTest, MakesNoRequestForAnEmptyOrForeignAddress) {
    EXPECT_TRUE(ReadWholeUrl("").empty());
    EXPECT_TRUE(ReadWholeUrl("ftp://" + forum.HostAndPort() + "/x").empty());
    EXPECT_TRUE(ReadWholeUrl("file:///etc/passwd").empty());
    EXPECT_TRUE(forum.TakeRequests().empty());
}

TEST_F(ReadWholeUrlTest, AStopCutsAHangingDownloadShort) {
    std::stop_source source;
    // The jthread requests the stop 150 ms in and is joined when it leaves scope; the download
    // must end within a second and give nothing.
    std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        source.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(ReadWholeUrl(base + "/test/hang", source.get_token()).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

}  // namespace
