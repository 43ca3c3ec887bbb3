// The sample forum itself: the pages the harvest reads, the avatars it downloads, and a server
// that stops promptly whatever its answers are doing.

#include <gtest/gtest.h>
#include <stb_image.h>

#include <chrono>
#include <future>
#include <set>

#include "tests/web/http/http_test_helpers.h"
#include "web/extract.h"
#include "web/http_request.h"

namespace {

using mosaro_test::AsString;
using mosaro_test::Forum;
using mosaro_test::ForumUrl;
using sample_forum::Members;

// The names a ranking page carries, in order.
std::vector<std::string> NamesOnPage(const std::string& page) {
    std::vector<std::string> names;
    // Each search resumes one byte past the previous hit, so every occurrence of the attribute is
    // visited in page order.
    for (auto at = page.find("username=\""); at != std::string::npos;
         at = page.find("username=\"", at + 1)) {
        // 10 is the length of username=" so start is the name's first byte, and the name runs up
        // to the next double quote.
        const auto start = at + 10;
        names.push_back(page.substr(start, page.find('"', start) - start));
    }
    return names;
}

TEST(SampleForumTest, RankingPagesCarryTheGeneratedMembersTwentyToAPage) {
    const std::string forumGbk = "\xC3\xC0\xCA\xB3";  // "美食"
    // The four bytes are the same ones the URLs below send percent-encoded as kw=%C3%C0%CA%B3, so
    // the generated members and the served ranking belong to one forum.
    const std::vector<sample_forum::Member> members = Members(forumGbk, 40);
    ASSERT_EQ(members.size(), 40u);
    std::set<std::string> unique;
    // plain and encoded record that both name forms occur: at least one name starting with "%" and
    // at least one without.
    bool plain = false, encoded = false;
    for (const auto& member : members) {
        unique.insert(member.name);
        (member.name.starts_with("%") ? encoded : plain) = true;
    }
    // All 40 generated names must differ.
    EXPECT_EQ(unique.size(), 40u);
    EXPECT_TRUE(plain && encoded);

    // Page 1 must be a full page of markup, over 4000 bytes, not a short answer.
    EXPECT_GT(web::HttpRequest(ForumUrl() + "/f/like/furank?kw=%C3%C0%CA%B3&pn=1").size(), 4000u);
    std::vector<std::string> seen;
    for (int page = 1; page <= 3; ++page) {
        const std::string body = AsString(web::HttpRequest(
            ForumUrl() + "/f/like/furank?kw=%C3%C0%CA%B3&pn=" + std::to_string(page)));
        const auto names = NamesOnPage(body);
        // 40 members at twenty a page fill pages 1 and 2 exactly; page 3 still answers but lists
        // nobody.
        EXPECT_EQ(names.size(), page <= 2 ? 20u : 0u) << "page " << page;
        seen.insert(seen.end(), names.begin(), names.end());
    }
    // Joined in page order, the names must reproduce the order Members generated them in.
    for (std::size_t i = 0; i < members.size(); ++i)
        EXPECT_EQ(seen[i], members[i].name);
}

TEST(SampleForumTest, PanelPointsAtAnAvatarOfTheMembersColour) {
    // The second member generated for forum "IE"; its name goes into the query exactly as
    // generated.
    const sample_forum::Member member = Members("IE", 2)[1];
    const std::string panel =
        AsString(web::HttpRequest(ForumUrl() + "/i/data/panel?un=" + member.name));
    const std::string address = web::ExtractBetween(panel, "<img class=\"head_img\" src=\"", "\"");
    // The panel's head_img src must be an absolute address on the same forum under /avatar/.
    ASSERT_TRUE(address.starts_with(ForumUrl() + "/avatar/")) << panel;

    const web::Bytes jpeg = web::ReadWholeUrl(address);
    ASSERT_GT(jpeg.size(), 4u);
    // FF D8 is the JPEG start-of-image marker and FF C0 the baseline start-of-frame marker, so the
    // avatar must be a baseline JPEG.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    EXPECT_NE(AsString(jpeg).find("\xFF\xC0"), std::string::npos) << "a baseline frame";
    int width = 0, height = 0, channels = 0;
    // Asking for 3 channels makes stb_image return packed RGB whatever the file holds, which the
    // offset below relies on.
    stbi_uc* pixels = stbi_load_from_memory(jpeg.data(), static_cast<int>(jpeg.size()), &width,
                                            &height, &channels, 3);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, sample_forum::kAvatarSize);
    EXPECT_EQ(height, sample_forum::kAvatarSize);
    // Byte offset of pixel (55, 55) in the row-major RGB buffer; the tolerance of 3 levels absorbs
    // JPEG loss.
    const int centre = (55 * width + 55) * 3;
    EXPECT_NEAR(pixels[centre], member.red, 3);
    EXPECT_NEAR(pixels[centre + 1], member.green, 3);
    EXPECT_NEAR(pixels[centre + 2], member.blue, 3);
    // stb_image allocated the pixels, so they go back through stbi_image_free.
    stbi_image_free(pixels);
}

TEST(SampleForumTest, CannedAnswersCarryTheirOwnStatusText) {
    // Forum() is shared by the tests, so the canned /fine answer is cleared at the end; a failing
    // EXPECT does not return early, so the clearing still runs.
    Forum().SetCanned("/fine", {200, "Fine Thanks", {}, "ok"});
    web::Text raw;
    web::HttpRequestArgs args;
    // The response head text is collected into raw through this pointer.
    args.rawHeaders = &raw;
    web::HttpRequest(ForumUrl() + "/fine", args);
    // The status line must carry the canned reason phrase rather than the usual one for 200.
    EXPECT_TRUE(raw.starts_with("HTTP/1.1 200 Fine Thanks\r\n")) << raw;
    Forum().ClearCanned();
}

TEST(SampleForumTest, StopReturnsPromptlyWhileAnAnswerHangs) {
    // A private server, so stopping it cannot disturb the shared Forum() other tests use.
    sample_forum::SampleForum forum;
    const int port = forum.Start();
    ASSERT_NE(port, 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    // Both requests run on their own threads and capture url by reference; the get() calls below
    // wait for them while url is still alive.
    auto hanging =
        std::async(std::launch::async, [&] { return web::HttpRequest(url + "/test/hang"); });
    auto dripping = std::async(std::launch::async,
                               [&] { return web::HttpRequest(url + "/test/drip?n=1000&ms=10"); });
    web::HttpRequest(url + "/test/bytes?n=1");  // leaves an idle kept-alive connection behind
    // Wait until all three have reached the server (TakeRequests empties its log).
    std::size_t arrived = 0;
    const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (arrived < 3 && std::chrono::steady_clock::now() < patience) {
        // TakeRequests returns and empties the log, so arrivals are added up across polls instead
        // of read once.
        arrived += forum.TakeRequests().size();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Stop is only timed once all three requests have reached the server; otherwise it could run
    // before any answer was hanging, dripping or idle.
    ASSERT_EQ(arrived, 3u);
    const auto started = std::chrono::steady_clock::now();
    forum.Stop();
    // Stop must finish within one second despite a hanging answer, a dripping answer and an idle
    // kept-alive connection.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    // The hanging request gets nothing back once the server stops.
    EXPECT_TRUE(hanging.get().empty());
    // Fewer than 1000 bytes shows the dripping answer was cut off rather than allowed to finish.
    EXPECT_LT(dripping.get().size(), 1000u);
}

TEST(SampleForumTest, DelaysAnswersByTheRoundTripAndNewConnectionsTwice) {
    sample_forum::Options options;
    // Every answer is delayed by one round trip of 60 ms.
    options.rtt = std::chrono::milliseconds(60);
    sample_forum::SampleForum forum(options);
    const std::string url = "http://127.0.0.1:" + std::to_string(forum.Start()) + "/test/bytes?n=1";
    std::vector<std::chrono::steady_clock::duration> took;
    for (int i = 0; i < 2; ++i) {
        const auto started = std::chrono::steady_clock::now();
        web::HttpRequest(url);
        took.push_back(std::chrono::steady_clock::now() - started);
    }
    // The first request opens a new connection and pays the round trip twice, at least 120 ms; the
    // second reuses it and pays once, at least 60 ms.
    EXPECT_GE(took[0], std::chrono::milliseconds(120));
    EXPECT_GE(took[1], std::chrono::milliseconds(60));
    const auto requests = forum.TakeRequests();
    ASSERT_EQ(requests.size(), 2u);
    // The same client port in both logged requests shows the second went over the kept-alive
    // connection, which is why it paid the delay only once.
    EXPECT_EQ(requests[0].remotePort, requests[1].remotePort);
}

}  // namespace
