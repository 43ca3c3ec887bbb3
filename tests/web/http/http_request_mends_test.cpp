// The hardened edges of HttpRequest: bounded redirects, whole headers, the schemes spoken,
// escaped request lines, the body limit and stopping.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <ostream>
#include <stop_token>
#include <thread>

#include "tests/web/http/http_test_helpers.h"
#include "web/curl_session.h"
#include "web/http_request.h"

namespace {

using mosaro_test::AsString;
using mosaro_test::Forum;
using mosaro_test::ForumUrl;
using mosaro_test::OnlyRequest;
using web::HttpRequest;
using web::HttpRequestArgs;
using web::Text;

// Built on the shared forum fixture, so each test starts with no canned answers, an empty request
// log and no kept cookies; counts of logged requests therefore cover only this test.
class HttpRequestMendsTest : public mosaro_test::ForumTest {};

// One way of meeting the endless redirect at /test/loop: who follows the chain, how many requests
// the forum must log, and the body the caller gets back.
struct LoopCase {
    const char* name;
    bool noAutoRedirect;
    std::size_t requests;
    std::string body;
};

void PrintTo(const LoopCase& c, std::ostream* os) {
    *os << c.name;
}

class EndlessMovedTest : public HttpRequestMendsTest,
                         public testing::WithParamInterface<LoopCase> {};

// Ten redirects in all, whoever follows them. Without noAutoRedirect libcurl follows all ten and
// drops the body of the answer it gives up on.
INSTANTIATE_TEST_SUITE_P(
    Chains, EndlessMovedTest,
    testing::Values(LoopCase{"FollowedByUsOnly", true, 11, "<html><body>Moved</body></html>"},
                    LoopCase{"FollowedByLibcurlToo", false, 11, ""}),
    [](const testing::TestParamInfo<LoopCase>& info) { return info.param.name; });

// In both cases the eleventh answer is still a 301, so the raw headers and the report describe it;
// the report's status and redirectsSpent are how a caller learns the chain was cut rather than
// finished.
TEST_P(EndlessMovedTest, StopsFollowingAndReturnsTheLastAnswer) {
    HttpRequestArgs args;
    args.noAutoRedirect = GetParam().noAutoRedirect;
    Text raw;
    args.rawHeaders = &raw;
    web::RequestReport report;
    args.report = &report;
    EXPECT_EQ(AsString(HttpRequest(base + "/test/loop", args)), GetParam().body);
    EXPECT_TRUE(raw.starts_with("HTTP/1.1 301 Moved Permanently\r\n"));
    // Eleven is the first request plus the ten redirects followed before giving up.
    EXPECT_EQ(forum.TakeRequests().size(), GetParam().requests);
    // A caller that needs the page itself can tell it never came.
    EXPECT_EQ(report.status, 301);
    EXPECT_TRUE(report.redirectsSpent);
}

// With no Location to go to, the 301 is the final answer: its body comes back, only one request is
// made and no redirect is counted as spent. Lacking a Location line, args.location receives the
// whole header block instead.
TEST_F(HttpRequestMendsTest, A301WithoutLocationIsNotFollowed) {
    forum.SetCanned("/nowhere", {301, "", {}, "stay"});
    Text location;
    HttpRequestArgs args;
    args.location = &location;
    web::RequestReport report;
    args.report = &report;
    EXPECT_EQ(AsString(HttpRequest(base + "/nowhere", args)), "stay");
    EXPECT_FALSE(report.redirectsSpent);
    EXPECT_EQ(forum.TakeRequests().size(), 1u);
    EXPECT_TRUE(location.starts_with("HTTP/1.1 301 Moved Permanently\r\n"));
}

// HttpRequest follows the redirect itself here, to a second forum. The repeated request must carry
// a single Cookie line, with the answer's t=2 ahead of the kept s=1, and the caller's cookies
// become that same merged text.
TEST_F(HttpRequestMendsTest, ARepeatedRequestSendsOnlyTheMergedCookies) {
    sample_forum::SampleForum other;
    ASSERT_NE(other.Start(), 0);
    forum.SetCanned(
        "/a",
        {301, "", {{"Location", "http://" + other.HostAndPort()}, {"Set-Cookie", "t=2"}}, ""});
    Text cookies = "s=1";
    HttpRequestArgs args;
    args.noAutoRedirect = true;
    args.sendCookies = &cookies;
    HttpRequest(base + "/a", args);

    const sample_forum::ReceivedRequest repeated = OnlyRequest(other);
    ASSERT_EQ(repeated.headers.count("Cookie"), 1u);
    EXPECT_EQ(repeated.headers.find("Cookie")->second, "t=2; s=1");
    EXPECT_EQ(cookies, "t=2; s=1");
}

// One 6000-byte header pushes the Set-Cookie line past the first 5000 bytes, so it is found only
// if the whole header block is read; receivedCookies gets each pair followed by "; ".
TEST_F(HttpRequestMendsTest, ReadsHeadersLongerThan5000BytesWhole) {
    forum.SetCanned("/big-head",
                    {200, "", {{"X-Pad", std::string(6000, 'p')}, {"Set-Cookie", "late=1"}}, "ok"});
    Text received;
    Text raw;
    HttpRequestArgs args;
    args.receivedCookies = &received;
    args.rawHeaders = &raw;
    EXPECT_EQ(AsString(HttpRequest(base + "/big-head", args)), "ok");
    EXPECT_EQ(received, "late=1; ");
    EXPECT_GT(raw.size(), 6000u);
}

// Two of the addresses name the forum's own port, yet none reaches it. A 302 to a file: address is
// not followed, and its body is not returned either, though the raw headers still show the 302.
TEST_F(HttpRequestMendsTest, SpeaksHttpOnlyWhateverTheAddressOrLocationSays) {
    const std::string hostPort = forum.HostAndPort();
    for (const Text& url : {"ftp://" + hostPort + "/test/bytes?n=1", Text("file:///etc/passwd"),
                            "gopher://" + hostPort + "/"}) {
        EXPECT_TRUE(HttpRequest(url).empty()) << url;
    }
    EXPECT_TRUE(forum.TakeRequests().empty());

    forum.SetCanned("/to-file", {302, "", {{"Location", "file:///etc/passwd"}}, "not followed"});
    Text raw;
    HttpRequestArgs args;
    args.rawHeaders = &raw;
    EXPECT_TRUE(HttpRequest(base + "/to-file", args).empty());
    EXPECT_TRUE(raw.starts_with("HTTP/1.1 302 Found\r\n"));
}

// Space, CR, LF, control bytes, DEL and a high byte are each sent as %XX in upper-case hex: " "
// becomes %20 and "\r\n" becomes %0D%0A. The CR LF therefore cannot end the request line and add
// an X-Injected header.
TEST_F(HttpRequestMendsTest, EscapesBytesThatCannotStandInARequestLine) {
    HttpRequest(base + "/test/bytes?n=1 x\r\nX-Injected: 1\x01\x7F\xD5");
    const sample_forum::ReceivedRequest request = OnlyRequest(forum);
    EXPECT_EQ(request.target, "/test/bytes?n=1%20x%0D%0AX-Injected:%201%01%7F%D5");
    EXPECT_EQ(request.headers.count("X-Injected"), 0u);
}

TEST_F(HttpRequestMendsTest, AbandonsABodyLargerThanTheLimit) {
    // Announced by its length: refused before any of it is read.
    const std::string size = std::to_string(web::kMaxBodyBytes + 1);
    EXPECT_TRUE(HttpRequest(base + "/test/bytes?n=" + size).empty());
}

TEST_F(HttpRequestMendsTest, AbandonsAChunkedBodyOnceItOutgrowsTheLimit) {
    // A chunked body announces no length; our own write callback counts. A small limit here
    // stands for the 256 MiB one.
    web::TransferRequest request;
    request.url = base + "/test/bytes?chunked=1&n=300000";
    request.maxBodyBytes = 200000;
    // RunTransfer uses the request's own maxBodyBytes: 300000 chunked bytes against 200000 end as
    // kTooLarge. The same request with a limit equal to the size completes, so a body exactly at
    // the limit is allowed.
    const web::TransferResult over = web::RunTransfer(request, {});
    EXPECT_EQ(over.outcome, web::TransferOutcome::kTooLarge);

    request.maxBodyBytes = 300000;
    const web::TransferResult within = web::RunTransfer(request, {});
    EXPECT_EQ(within.outcome, web::TransferOutcome::kComplete);
    EXPECT_EQ(within.body.size(), 300000u);
}

// Requests a stop `after` into a request for `target` made on another thread; gives how long
// the request took and its result.
std::pair<std::chrono::milliseconds, web::Bytes> StopDuring(const std::string& url,
                                                            std::chrono::milliseconds after,
                                                            Text* raw) {
    std::stop_source source;
    const auto started = std::chrono::steady_clock::now();
    // launch::async runs the request on its own thread while this one sleeps; request_stop then
    // reaches it through the token. get() waits for the request to return, so the time measured
    // from started covers the whole request.
    auto request = std::async(std::launch::async, [&] {
        HttpRequestArgs args;
        args.rawHeaders = raw;
        return HttpRequest(url, args, source.get_token());
    });
    std::this_thread::sleep_for(after);
    source.request_stop();
    web::Bytes body = request.get();
    return {std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  started),
            std::move(body)};
}

// Both targets must return within a second of a stop requested 150 ms in, with an empty body and
// raw left as it was, so a stopped request hands back no partial headers.
TEST_F(HttpRequestMendsTest, AStopCutsAHangingOrDrippingRequestShort) {
    for (const char* target : {"/test/hang", "/test/drip?n=100&ms=20"}) {
        Text raw = "untouched";
        const auto [took, body] = StopDuring(base + target, std::chrono::milliseconds(150), &raw);
        EXPECT_LT(took, std::chrono::seconds(1)) << target;
        EXPECT_TRUE(body.empty()) << target;
        EXPECT_EQ(raw, "untouched") << target;
    }
}

// A token stopped before the call makes HttpRequest return empty before anything is sent, so the
// forum logs nothing.
TEST_F(HttpRequestMendsTest, AStopRequestedBeforehandMakesNoRequest) {
    std::stop_source source;
    source.request_stop();
    EXPECT_TRUE(HttpRequest(base + "/test/bytes?n=4", {}, source.get_token()).empty());
    EXPECT_TRUE(forum.TakeRequests().empty());
}

}  // namespace
