/*
 * Checks web::HttpRequest against the sample forum: the header block it completes and sends, how
 * it reads and merges cookies, how it handles redirects, how it converts UTF-8 pages, posting,
 * failed connections, proxies and connection reuse. Each test fills HttpRequestArgs and points its
 * out-parameters at local Text or Bytes values. It then makes one or more requests to the
 * fixture's base address. Last, it compares the result, what the out-parameters now hold and what
 * the forum logged, read through OnlyRequest or TakeRequests. The parameterised suites carry one
 * named row per case, and PrintTo lets gtest print each row by its name rather than its bytes.
 */
#include "web/http_request.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>

#include "tests/web/http/http_test_helpers.h"

namespace {

using mosaro_test::AsBytes;
using mosaro_test::AsString;
using mosaro_test::Forum;
using mosaro_test::ForumUrl;
using mosaro_test::OnlyRequest;
using web::HttpRequest;
using web::HttpRequestArgs;
using web::Text;

class HttpRequestTest : public mosaro_test::ForumTest {};

// One row of header completion: the block the caller passes, the cookies to send (nullopt leaves
// sendCookies unset), the block HttpRequest must write back and the User-Agent the server should
// see.
struct HeaderCase {
    const char* name;
    Text extraHeaders;
    std::optional<Text> sendCookies;
    Text expectedBlock;  // "{url}" stands for the requested address
    Text expectedAgent;
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.name;
}

class HeaderBlockTest : public HttpRequestTest, public testing::WithParamInterface<HeaderCase> {};

// Lines appended after Referer when the caller's block lacks them; an Accept of the caller's own
// stops the default Accept but not the other two.
const Text kDefaults =
    "Accept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded";

// A user-agent line in any case is found and its value trimmed to "Y z". A lower-case referer line
// does not stop Referer being added. sendCookies adds a Cookie line even beside the caller's own,
// but none when the cookies are empty.
INSTANTIATE_TEST_SUITE_P(
    Completion, HeaderBlockTest,
    testing::Values(HeaderCase{"Empty", "", std::nullopt, "Referer: {url}\r\n" + kDefaults,
                               Text(web::DefaultUserAgent)},
                    HeaderCase{"AgentLineOnly", "User-Agent: X", std::nullopt,
                               "User-Agent: X\r\nReferer: {url}\r\n" + kDefaults, "X"},
                    HeaderCase{"AgentFoundInAnyCaseAndTrimmed", "X-Test: 1\r\nuser-agent:   Y z  ",
                               std::nullopt,
                               "X-Test: 1\r\nuser-agent:   Y z  \r\nReferer: {url}\r\n" + kDefaults,
                               "Y z"},
                    HeaderCase{"LowerCaseRefererStillGetsReferer", "referer: http://elsewhere/",
                               std::nullopt,
                               "referer: http://elsewhere/\r\nReferer: {url}\r\n" + kDefaults,
                               Text(web::DefaultUserAgent)},
                    HeaderCase{"OwnAcceptKept", "Accept: text/html", std::nullopt,
                               "Accept: text/html\r\nReferer: {url}\r\nAccept-Language: zh-cn\r\n"
                               "Content-Type: application/x-www-form-urlencoded",
                               Text(web::DefaultUserAgent)},
                    HeaderCase{"CookiesAppended", "", Text("a=1; b=2"),
                               "Referer: {url}\r\n" + kDefaults + "\r\nCookie: a=1; b=2",
                               Text(web::DefaultUserAgent)},
                    HeaderCase{"CookieLineAddedEvenBesideOne", "Cookie: z=9", Text("a=1"),
                               "Cookie: z=9\r\nReferer: {url}\r\n" + kDefaults + "\r\nCookie: a=1",
                               Text(web::DefaultUserAgent)},
                    HeaderCase{"EmptyCookiesSendNoCookieLine", "", Text(""),
                               "Referer: {url}\r\n" + kDefaults, Text(web::DefaultUserAgent)}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

// The server sees exactly: request line, Host, libcurl's User-Agent unless the block has one,
// then the completed block in order, and nothing else (no Expect, no Accept of libcurl's own).
TEST_P(HeaderBlockTest, SendsTheCompletedBlockAndReturnsIt) {
    const HeaderCase& c = GetParam();
    const Text url = base + "/test/bytes?n=7";
    Text headers = c.extraHeaders;
    std::optional<Text> cookies = c.sendCookies;
    HttpRequestArgs args;
    args.extraHeaders = &headers;
    if (cookies)
        args.sendCookies = &*cookies;

    EXPECT_EQ(HttpRequest(url, args).size(), 7u);

    Text block = c.expectedBlock;
    // Five is the length of the "{url}" marker, replaced by the requested address.
    block.replace(block.find("{url}"), 5, url);
    EXPECT_EQ(headers, block);
    // When the block names a User-Agent, the server must see no separate agent line, so the
    // expected head leaves it out.
    const bool blockNamesAgent = web::FindText(block, "User-Agent:", 1, false) > 0;
    // Host comes right after the request line, then any agent line, then the block in order, then
    // the blank line that ends the head.
    const Text expectedHead =
        "GET /test/bytes?n=7 HTTP/1.1\r\nHost: " + forum.HostAndPort() + "\r\n" +
        (blockNamesAgent ? "" : "User-Agent: " + c.expectedAgent + "\r\n") + block + "\r\n\r\n";
    const sample_forum::ReceivedRequest request = OnlyRequest(forum);
    EXPECT_EQ(request.head, expectedHead);
}

// Without sendCookies, receivedCookies is overwritten, not appended to: the stale text is gone and
// each Set-Cookie pair is followed by "; ".
TEST_F(HttpRequestTest, ReadsSetCookieLinesWithoutAMergeWhenNoCookiesAreKept) {
    Text received = "stale";
    HttpRequestArgs args;
    args.receivedCookies = &received;
    HttpRequest(base + "/test/cookies", args);
    EXPECT_EQ(received, "a=1; b=2; ");
}

// sent is the kept cookies going out; merged is what they must become once the answer's a=1 and
// b=2 are merged in.
struct CookieCase {
    const char* name;
    Text sent;
    Text expectedCookieLine;  // empty: no Cookie line
    Text merged;
};

void PrintTo(const CookieCase& c, std::ostream* os) {
    *os << c.name;
}

class CookieMergeTest : public HttpRequestTest, public testing::WithParamInterface<CookieCase> {};

// Kept "b=9; c=3" plus the answer's a=1 and b=2 gives "a=1; b=2; c=3": the answer's b replaces b=9
// and the kept c follows the new pairs.
INSTANTIATE_TEST_SUITE_P(
    Merging, CookieMergeTest,
    testing::Values(CookieCase{"EmptyKept", "", "", "a=1; b=2"},
                    CookieCase{"OldOnesFollowNewOnes", "b=9; c=3", "b=9; c=3", "a=1; b=2; c=3"}),
    [](const testing::TestParamInfo<CookieCase>& info) { return info.param.name; });

// With sendCookies set, the Cookie line sent is the kept text as it stood before the answer, and
// receivedCookies gets the answer's pairs with no spaces.
TEST_P(CookieMergeTest, MergesTheResponseCookiesIntoTheKeptOnes) {
    const CookieCase& c = GetParam();
    Text cookies = c.sent;
    Text received;
    HttpRequestArgs args;
    args.sendCookies = &cookies;
    args.receivedCookies = &received;
    HttpRequest(base + "/test/cookies", args);

    EXPECT_EQ(cookies, c.merged);
    EXPECT_EQ(received, "a=1;b=2;");  // the merge leaves it without spaces
    const sample_forum::ReceivedRequest request = OnlyRequest(forum);
    EXPECT_EQ(request.headers.count("Cookie"), c.expectedCookieLine.empty() ? 0u : 1u);
    if (!c.expectedCookieLine.empty()) {
        EXPECT_EQ(request.headers.find("Cookie")->second, c.expectedCookieLine);
    }
}

// The Location is a bare host with no path, so the follow-up request to the other forum keeps the
// requested path and query /p?q=1.
TEST_F(HttpRequestTest, Follows301MovedToABareHostWithTheRequestedPath) {
    sample_forum::SampleForum other;
    ASSERT_NE(other.Start(), 0);
    const Text otherBase = "http://" + other.HostAndPort();
    forum.SetCanned("/p?q=1", {301, "", {{"Location", otherBase}}, "first"});
    other.SetCanned("/p?q=1", {200, "", {}, "second"});

    Text location = "given";
    Text raw;
    HttpRequestArgs args;
    args.noAutoRedirect = true;  // else libcurl follows the Location itself
    args.location = &location;
    args.rawHeaders = &raw;
    EXPECT_EQ(AsString(HttpRequest(base + "/p?q=1", args)), "second");

    EXPECT_EQ(OnlyRequest(forum).target, "/p?q=1");
    EXPECT_EQ(OnlyRequest(other).target, "/p?q=1");
    EXPECT_TRUE(raw.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(raw.ends_with("\r\n\r\n"));
    EXPECT_EQ(location, raw);  // the second answer has no Location line
}

// Asked not to follow, HttpRequest returns the 302's own body, location gets just the Location
// value and one request is made. Following logs two requests, and raw holds only the final
// answer's headers.
TEST_F(HttpRequestTest, Returns302UnfollowedWhenAskedAndFollowsItOtherwise) {
    Text location;
    Text raw;
    HttpRequestArgs args;
    args.noAutoRedirect = true;
    args.location = &location;
    args.rawHeaders = &raw;
    EXPECT_EQ(AsString(HttpRequest(base + "/test/found", args)), "<html><body>Moved</body></html>");
    EXPECT_EQ(location, "/test/bytes?n=5");
    EXPECT_TRUE(raw.starts_with("HTTP/1.1 302 Found\r\n"));
    EXPECT_EQ(forum.TakeRequests().size(), 1u);

    raw.clear();
    args.noAutoRedirect = false;
    EXPECT_EQ(HttpRequest(base + "/test/found", args).size(), 5u);
    EXPECT_TRUE(raw.starts_with("HTTP/1.1 200 OK\r\n")) << "the final answer's headers";
    EXPECT_EQ(forum.TakeRequests().size(), 2u);
}

// "张三" in GBK, and the UTF-8 page's "ü" composed from u and a combining mark.
const std::string kGbkText = "\xD5\xC5\xC8\xFD \xA8\xB9";
const std::string kUtf8Text = "\xE5\xBC\xA0\xE4\xB8\x89 u\xCC\x88";

// converted tells whether the page's UTF-8 text must come back as the GBK bytes or be left as
// UTF-8.
struct CharsetCase {
    const char* name;
    std::string target;
    bool converted;
};

void PrintTo(const CharsetCase& c, std::ostream* os) {
    *os << c.name;
}

class CharsetTest : public HttpRequestTest, public testing::WithParamInterface<CharsetCase> {};

// A charset declared only at byte 600 of the body is not seen; one early in the body or in
// Content-Type is.
INSTANTIATE_TEST_SUITE_P(Pages, CharsetTest,
                         testing::Values(CharsetCase{"EarlyInBody", "/test/utf8-early", true},
                                         CharsetCase{"OnlyAtByte600", "/test/utf8-late", false},
                                         CharsetCase{"InContentType", "/test/utf8-header", true}),
                         [](const testing::TestParamInfo<CharsetCase>& info) {
                             return info.param.name;
                         });

TEST_P(CharsetTest, ConvertsUtf8PagesThatSayTheyAre) {
    const std::string body = AsString(HttpRequest(base + GetParam().target));
    EXPECT_NE(body.find(GetParam().converted ? kGbkText : kUtf8Text), std::string::npos) << body;
}

// bodyWithCharsetAt(p, s) pads p-1 spaces, so s starts at 1-based position p. At 499 the page is
// converted, at 500 it is not, and "UTF-8" in upper case is not recognised even at position 1.
TEST_F(HttpRequestTest, CharsetCountsOnlyBelowPosition500AndOnlyInLowerCase) {
    const auto bodyWithCharsetAt = [](std::size_t position, const std::string& spelling) {
        return std::string(position - 1, ' ') + spelling + " " + kUtf8Text;
    };
    forum.SetCanned("/c/499", {200, "", {}, bodyWithCharsetAt(499, "charset=utf-8")});
    forum.SetCanned("/c/500", {200, "", {}, bodyWithCharsetAt(500, "charset=utf-8")});
    forum.SetCanned("/c/upper", {200, "", {}, bodyWithCharsetAt(1, "charset=UTF-8")});
    EXPECT_TRUE(AsString(HttpRequest(base + "/c/499")).ends_with(kGbkText));
    EXPECT_TRUE(AsString(HttpRequest(base + "/c/500")).ends_with(kUtf8Text));
    EXPECT_TRUE(AsString(HttpRequest(base + "/c/upper")).ends_with(kUtf8Text));
}

// method 1 makes a POST. With postBytes empty, postText is turned into the posted bytes and
// written back through postBytes; no Expect line is sent and exactly one Content-Type.
TEST_F(HttpRequestTest, PostsTextAndFillsThePostBytes) {
    web::Bytes postBytes;
    HttpRequestArgs args;
    args.method = 1;
    args.postText = "a=1";
    args.postBytes = &postBytes;
    HttpRequest(base + "/test/bytes?n=1", args);

    EXPECT_EQ(postBytes, AsBytes("a=1"));
    const sample_forum::ReceivedRequest request = OnlyRequest(forum);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, "a=1");
    EXPECT_EQ(request.headers.count("Expect"), 0u);
    EXPECT_EQ(request.headers.count("Content-Type"), 1u);
}

// Bytes already in postBytes are posted as they are, zero byte included, and postText is not used.
TEST_F(HttpRequestTest, PostsTheGivenBytesAndIgnoresThePostText) {
    web::Bytes postBytes = {'x', 0, 'y'};
    HttpRequestArgs args;
    args.method = 1;
    args.postText = "ignored";
    args.postBytes = &postBytes;
    HttpRequest(base + "/test/bytes?n=1", args);
    EXPECT_EQ(OnlyRequest(forum).body, std::string("x\0y", 3));
}

// Starting and then stopping a forum yields a port with nothing listening. The failed connect must
// leave every out-parameter as the caller set it, and must not fill postBytes.
TEST_F(HttpRequestTest, FailureToConnectGivesNothingAndLeavesTheCallersVariables) {
    sample_forum::SampleForum closed;
    const int port = closed.Start();
    closed.Stop();  // nothing listens on the port now

    Text cookies = "c=1", received = "r", headers = "h", location = "l", raw = "w";
    web::Bytes postBytes;
    HttpRequestArgs args;
    args.method = 1;
    args.postText = "p";
    args.sendCookies = &cookies;
    args.receivedCookies = &received;
    args.extraHeaders = &headers;
    args.location = &location;
    args.postBytes = &postBytes;
    args.rawHeaders = &raw;
    EXPECT_TRUE(HttpRequest("http://127.0.0.1:" + std::to_string(port) + "/x", args).empty());
    EXPECT_EQ(cookies, "c=1");
    EXPECT_EQ(received, "r");
    EXPECT_EQ(headers, "h");
    EXPECT_EQ(location, "l");
    EXPECT_EQ(raw, "w");
    EXPECT_TRUE(postBytes.empty());
}

// Through a proxy, the request target is the absolute address. http_proxy is then pointed at a
// dead port and restored, or unset if it was unset, before the check, so later tests see the
// environment as it was.
TEST_F(HttpRequestTest, GoesThroughAGivenProxyAndIgnoresProxyVariablesOtherwise) {
    HttpRequestArgs args;
    args.proxy = forum.HostAndPort();
    HttpRequest("http://forum.invalid/test/bytes?n=3", args);
    EXPECT_EQ(OnlyRequest(forum).target, "http://forum.invalid/test/bytes?n=3");

    // A proxy variable naming a dead port must not matter to a direct request.
    const char* saved = std::getenv("http_proxy");
    const std::string previous = saved ? saved : "";
    setenv("http_proxy", "http://127.0.0.1:9", 1);
    const auto body = HttpRequest(base + "/test/bytes?n=3");
    if (saved) {
        setenv("http_proxy", previous.c_str(), 1);
    } else {
        unsetenv("http_proxy");
    }
    EXPECT_EQ(body.size(), 3u);
}

// Three requests logged from one remote port show that a single connection served all of them.
TEST_F(HttpRequestTest, KeepsTheConnectionForTheNextRequest) {
    for (int i = 0; i < 3; ++i)
        HttpRequest(base + "/test/bytes?n=10");
    const auto requests = forum.TakeRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].remotePort, requests[1].remotePort);
    EXPECT_EQ(requests[1].remotePort, requests[2].remotePort);
}

}  // namespace
