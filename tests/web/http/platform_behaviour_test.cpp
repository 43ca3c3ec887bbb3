// What requests do as the browser platform does: cookies kept for the process when the caller
// keeps none, a proxy for http only, the Referer in the address's own bytes; and how a request
// says it ended.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "tests/web/http/http_test_helpers.h"
#include "web/cookie_limits.h"
#include "web/cookie_store.h"
#include "web/cookies.h"
#include "web/http_request.h"

namespace {

using mosaro_test::OnlyRequest;
using web::HttpRequest;
using web::HttpRequestArgs;
using web::RequestEnd;
using web::RequestReport;
using web::Text;

class PlatformBehaviourTest : public mosaro_test::ForumTest {
  protected:
    void TearDown() override {
        forum.SetFaults({});
        web::ForgetKeptCookies();
    }

    // The pairs of the Cookie line of the only request the forum received, sorted (the store
    // sends the longest path first), or "(none)".
    std::string SentCookies() {
        const sample_forum::ReceivedRequest request = OnlyRequest(forum);
        const auto found = request.headers.find("Cookie");
        if (found == request.headers.end())
            return "(none)";
        web::TextList pairs = web::SplitText(found->second, "; ");
        std::sort(pairs.begin(), pairs.end());
        Text sorted;
        for (const Text& pair : pairs)
            sorted += (sorted.empty() ? "" : "; ") + pair;
        return sorted;
    }
};

TEST_F(PlatformBehaviourTest, CookiesServersSetAreSentBackByLaterRequestsOnAnyThread) {
    HttpRequest(base + "/test/cookies");
    forum.TakeRequests();

    HttpRequest(base + "/test/bytes?n=1");
    EXPECT_EQ(SentCookies(), "a=1; b=2");
    web::ReadWholeUrl(base + "/test/bytes?n=1");
    EXPECT_EQ(SentCookies(), "a=1; b=2");
    std::thread([&] { HttpRequest(base + "/test/bytes?n=1"); }).join();
    EXPECT_EQ(SentCookies(), "a=1; b=2");

    web::ForgetKeptCookies();
    HttpRequest(base + "/test/bytes?n=1");
    EXPECT_EQ(SentCookies(), "(none)");
}

// A forum that sets new cookies on every answer: the store keeps the newest of them, a cookie
// the forum sets again on every answer counts as new each time, and what is sent stays small.
TEST_F(PlatformBehaviourTest, TheStoreKeepsTheNewestCookiesOfAHostThatSetsManyOnEveryAnswer) {
    // With a=1 and b=2, fifty cookies an answer: as many as libcurl takes from one answer.
    forum.SetFaults({.newCookies = 48});
    for (int answer = 0; answer < 8; ++answer) {
        HttpRequest(base + "/test/cookies");
        EXPECT_LE(web::ListCookieStore().size(), web::kMaxCookiesPerHost) << answer;
    }
    forum.SetFaults({});
    forum.TakeRequests();
    HttpRequest(base + "/test/bytes?n=1");
    const std::string sent = SentCookies();
    const web::TextList pairs = web::SplitText(sent, "; ");
    EXPECT_EQ(pairs.size(), web::kMaxCookiesPerHost);
    // The last answer's 48, a and b, the answer before's 48, and two of the one before that.
    for (const char* pair : {"a=1", "b=2", "c383=vvvvvvvv", "c336=vvvvvvvv", "c286=vvvvvvvv"})
        EXPECT_TRUE(web::ListContains(pairs, pair)) << pair << " is missing from " << sent;
    for (const char* pair : {"c0=vvvvvvvv", "c285=vvvvvvvv"})
        EXPECT_FALSE(web::ListContains(pairs, pair)) << pair << " is still sent";
}

TEST_F(PlatformBehaviourTest, TheStoreHoldsABoundedNumberOfCookieBytes) {
    forum.SetFaults({.newCookies = 30, .cookieBytes = 4000});
    for (int answer = 0; answer < 4; ++answer)
        HttpRequest(base + "/test/bytes?n=1");
    const std::vector<std::string> kept = web::ListCookieStore();
    std::size_t bytes = 0;
    for (const std::string& line : kept)
        bytes += line.size();
    EXPECT_GT(kept.size(), 0u);
    EXPECT_LE(bytes, web::kMaxCookieBytesPerHost + 64 * kept.size());
}

TEST_F(PlatformBehaviourTest, CallerKeptCookiesKeepTheStoreOutEvenWhenEmpty) {
    Text cookies;
    HttpRequestArgs own;
    own.sendCookies = &cookies;
    HttpRequest(base + "/test/cookies", own);
    EXPECT_EQ(cookies, "a=1; b=2");
    forum.TakeRequests();

    HttpRequest(base + "/test/bytes?n=1");  // the store learnt nothing from the call above
    EXPECT_EQ(SentCookies(), "(none)");

    HttpRequest(base + "/test/cookies");  // now it has
    forum.TakeRequests();
    Text empty;
    own.sendCookies = &empty;
    HttpRequest(base + "/test/bytes?n=1", own);
    EXPECT_EQ(SentCookies(), "(none)");
}

TEST_F(PlatformBehaviourTest, AProxyServesHttpAddressesOnly) {
    sample_forum::SampleForum proxy;
    ASSERT_NE(proxy.Start(), 0);
    HttpRequestArgs args;
    args.proxy = proxy.HostAndPort();

    HttpRequest("http://forum.invalid/test/bytes?n=3", args);
    EXPECT_EQ(OnlyRequest(proxy).target, "http://forum.invalid/test/bytes?n=3");

    // https goes straight to the server (here a plain one, so the handshake fails) and never
    // asks the proxy to tunnel.
    RequestReport report;
    args.report = &report;
    EXPECT_TRUE(HttpRequest("https://" + forum.HostAndPort() + "/test/bytes?n=3", args).empty());
    EXPECT_NE(report.end, RequestEnd::Answered);
    EXPECT_TRUE(proxy.TakeRequests().empty());
}

TEST_F(PlatformBehaviourTest, TheRefererCarriesTheAddressesOwnBytesWithoutLineBreaks) {
    struct Case {
        Text query;          // after /test/bytes?n=2
        Text requestTarget;  // as the request line carries it
        Text refererQuery;   // as the Referer carries it
    };
    const Case cases[] = {
        {"&q=a b\t\xD5\xC5", "&q=a%20b%09%D5%C5", "&q=a b\t\xD5\xC5"},
        {"&q=x\r\nX-Injected: 1", "&q=x%0D%0AX-Injected:%201", "&q=xX-Injected: 1"},
        {Text("&q=z\0w", 6), "&q=z%00w", "&q=zw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requestTarget);
        Text headers;
        HttpRequestArgs args;
        args.extraHeaders = &headers;
        EXPECT_EQ(HttpRequest(base + "/test/bytes?n=2" + c.query, args).size(), 2u);
        const sample_forum::ReceivedRequest request = OnlyRequest(forum);
        EXPECT_EQ(request.target, "/test/bytes?n=2" + c.requestTarget);
        const Text referer = "Referer: " + base + "/test/bytes?n=2" + c.refererQuery;
        EXPECT_NE(request.head.find("\r\n" + referer + "\r\n"), std::string::npos) << request.head;
        EXPECT_EQ(request.headers.count("X-Injected"), 0u);
        EXPECT_TRUE(headers.starts_with(referer + "\r\n"));
    }
}

TEST_F(PlatformBehaviourTest, AReportSaysHowTheRequestEndedAndNamesTheValidators) {
    forum.SetCanned("/busy", {503, "", {{"Retry-After", "7"}}, "later"});
    RequestReport report;
    HttpRequestArgs args;
    args.report = &report;
    EXPECT_EQ(mosaro_test::AsString(HttpRequest(base + "/busy", args)), "later");
    EXPECT_EQ(report.end, RequestEnd::Answered);
    EXPECT_EQ(report.status, 503);
    EXPECT_EQ(report.retryAfter, "7");

    web::WholeUrlArgs whole;
    whole.report = &report;
    EXPECT_FALSE(web::ReadWholeUrl(base + "/avatar/ff0000.jpg", {}, whole).empty());
    EXPECT_EQ(report.status, 200);
    EXPECT_EQ(report.etag, "\"ff0000\"");
    EXPECT_FALSE(report.lastModified.empty());
    forum.TakeRequests();

    whole.headerLines = {"If-None-Match: \"ff0000\""};
    EXPECT_TRUE(web::ReadWholeUrl(base + "/avatar/ff0000.jpg", {}, whole).empty());
    EXPECT_EQ(report.status, 304);
    EXPECT_EQ(OnlyRequest(forum).headers.count("If-None-Match"), 1u);

    sample_forum::SampleForum closed;
    ASSERT_NE(closed.Start(), 0);
    const std::string gone = "http://" + closed.HostAndPort() + "/x";
    closed.Stop();
    EXPECT_TRUE(HttpRequest(gone, args).empty());
    EXPECT_EQ(report.end, RequestEnd::CannotConnect);
    EXPECT_EQ(report.status, 0);
    EXPECT_FALSE(report.reason.empty());

    EXPECT_TRUE(web::ReadWholeUrl("ftp://127.0.0.1/x", {}, whole).empty());
    EXPECT_EQ(report.end, RequestEnd::NoAddress);
}

}  // namespace
