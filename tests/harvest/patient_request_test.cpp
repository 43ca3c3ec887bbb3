// When a request is tried again, and how long the harvest waits before it does.

#include "harvest/patient_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <optional>
#include <string>

#include "tools/sample-forum/sample_forum.h"
#include "web/http_request.h"

namespace harvest_test {
namespace {

using namespace std::chrono_literals;
using web::RequestEnd;

// Formats a time as an HTTP date in GMT, the form a Retry-After value may take instead of a count
// of seconds.
std::string HttpDate(std::time_t when) {
    char text[64];
    std::tm parts{};
    gmtime_r(&when, &parts);
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

TEST(PatientRequestTest, ReadsRetryAfterAsSecondsOrAnHttpDate) {
    EXPECT_EQ(web::RetryAfterDelay("1"), 1s);
    EXPECT_EQ(web::RetryAfterDelay("0"), 0s);
    EXPECT_EQ(web::RetryAfterDelay("120"), 120s);
    EXPECT_EQ(web::RetryAfterDelay(""), std::nullopt);
    EXPECT_EQ(web::RetryAfterDelay("soon"), std::nullopt);
    EXPECT_EQ(web::RetryAfterDelay("-5"), std::nullopt);
    // A date already past gives no wait rather than a negative one.
    EXPECT_EQ(web::RetryAfterDelay(HttpDate(std::time(nullptr) - 3600)), 0s);
    const auto ahead = web::RetryAfterDelay(HttpDate(std::time(nullptr) + 100));
    ASSERT_TRUE(ahead.has_value());
    // The bounds leave room for the date being cut to whole seconds and for the clock moving on
    // between formatting and reading.
    EXPECT_GE(*ahead, 98s);
    EXPECT_LE(*ahead, 101s);
}

// The fourth field of each report carries the Retry-After text; here it is empty, so the usual
// back-off applies.
TEST(PatientRequestTest, BacksOffByHalfASecondDoublingOrAsAskedButNeverPastAMinute) {
    const web::RequestReport busy{RequestEnd::Answered, 503, {}, {}, {}, {}};
    for (int retry = 0; retry < 4; ++retry) {
        const auto wait = harvest::BackOff(retry, busy);
        // Retry n aims at 500 ms times 2^n within a quarter either way: retry 2 aims at 2000 ms
        // and must land between 1500 and 2500.
        EXPECT_GE(wait, (500ms * (1 << retry)) * 3 / 4) << retry;
        EXPECT_LE(wait, (500ms * (1 << retry)) * 5 / 4) << retry;
    }
    // Retry 12 would be 500 ms times 4096, about 34 minutes, so the minute cap is what it waits.
    EXPECT_EQ(harvest::BackOff(12, busy), 60s);
    const web::RequestReport asked{RequestEnd::Answered, 429, {}, "3", {}, {}};
    // An asked-for wait replaces the doubling: retry 5 would aim at 16 s but waits the 3 s asked.
    EXPECT_EQ(harvest::BackOff(5, asked), 3s);
    const web::RequestReport greedy{RequestEnd::Answered, 429, {}, "3600", {}, {}};
    // An hour asked for is cut to the same minute.
    EXPECT_EQ(harvest::BackOff(0, greedy), 60s);
}

// Whatever a server writes there, the wait is read without overflow (the sanitizer build checks)
// and never passes the minute; what is no number and no date leaves the usual back-off.
TEST(PatientRequestTest, AnyRetryAfterValueWaitsAtMostAMinute) {
    struct Case {
        std::string value;
        std::optional<std::chrono::seconds> read;  // what RetryAfterDelay gives
        std::chrono::milliseconds wait;            // BackOff's wait; 0: the usual back-off
    };
    const std::string hugeNumber(400, '9');
    // Reads beyond a day are held at 24 h by RetryAfterDelay and BackOff cuts them to a minute; 61
    // reads as 61 s yet waits 60 s, so the two caps sit in different places. Signs, fractions,
    // exponents, hex, spaces and non-digit bytes read as nothing.
    const Case cases[] = {
        {"Fri, 31 Dec 2147483647 23:59:59 GMT", 24h, 60s},
        {"Fri, 31 Dec 9999 23:59:59 GMT", 24h, 60s},
        {"31 Dec 3000", 24h, 60s},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0s, 0s},
        {"86401", 24h, 60s},
        {"9223372036854775807", 24h, 60s},
        {"9223372036854775808", 24h, 60s},
        {"18446744073709551616", 24h, 60s},
        {hugeNumber, 24h, 60s},
        {"000000000000000000000000000007", 7s, 7s},
        {"00000000000000000000000000000", 0s, 0s},
        {"59", 59s, 59s},
        {"61", 61s, 60s},
        {"-5", std::nullopt, 0ms},
        {"-9223372036854775808", std::nullopt, 0ms},
        {"+5", std::nullopt, 0ms},
        {"1.5", std::nullopt, 0ms},
        {"1e9", std::nullopt, 0ms},
        {"0x10", std::nullopt, 0ms},
        {"5 s", std::nullopt, 0ms},
        {"\xff\xfe", std::nullopt, 0ms},
        {std::string("12\0"
                     "34",
                     5),
         std::nullopt, 0ms},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(web::RetryAfterDelay(c.value), c.read) << c.value;
        const web::RequestReport busy{RequestEnd::Answered, 503, {}, c.value, {}, {}};
        // Retry 40 checks that the cap still holds far beyond where the doubling passes a minute.
        for (const int retry : {0, 3, 40}) {
            const auto wait = harvest::BackOff(retry, busy);
            EXPECT_GE(wait, 0ms) << c.value;
            EXPECT_LE(wait, harvest::kMaxBackOff) << c.value;
            // A case that reads 0s, such as the 1970 date, is compared exactly, so a zero read
            // means no wait at all, not the usual back-off; only values that read as nothing skip
            // the exact check.
            if (c.wait > 0ms || c.read) {
                EXPECT_EQ(wait, c.wait) << c.value << " at retry " << retry;
            }
        }
    }
}

// Only 429, 5xx answers and lost, refused or timed-out connections are tried again; a lost
// connection is retried even with a 200 status, while other answers, an oversized body and a
// missing address are not.
TEST(PatientRequestTest, TriesAgainOnlyWhatAnotherTryMaySave) {
    struct Case {
        RequestEnd end;
        long status;
        bool again;
    };
    const Case cases[] = {
        {RequestEnd::Answered, 200, false},      {RequestEnd::Answered, 304, false},
        {RequestEnd::Answered, 404, false},      {RequestEnd::Answered, 403, false},
        {RequestEnd::Answered, 429, true},       {RequestEnd::Answered, 500, true},
        {RequestEnd::Answered, 503, true},       {RequestEnd::CannotConnect, 0, true},
        {RequestEnd::ConnectionLost, 200, true}, {RequestEnd::TimedOut, 0, true},
        {RequestEnd::TooLarge, 200, false},      {RequestEnd::NoAddress, 0, false},
    };
    for (const Case& c : cases) {
        const web::RequestReport report{c.end, c.status, {}, {}, {}, {}, false};
        EXPECT_EQ(harvest::WorthAnotherTry(report), c.again) << int(c.end) << " " << c.status;
    }
}

TEST(PatientRequestTest, WaitsTheSecondA429AsksForThenGetsTheAnswer) {
    sample_forum::SampleForum forum;
    ASSERT_NE(forum.Start(), 0);
    forum.SetFaults({.tooMany = 1, .retryAfter = "1"});
    const web::Text url = "http://" + forum.HostAndPort() + "/test/bytes?n=3";

    web::RequestReport report;
    const auto start = std::chrono::steady_clock::now();
    // The forum answers the first request 429 with Retry-After 1; the lambda makes one attempt and
    // fills the report that TryPatiently reads.
    const web::Bytes body = harvest::TryPatiently(2, {}, report, [&](web::RequestReport& tried) {
        web::HttpRequestArgs args;
        args.report = &tried;
        return web::HttpRequest(url, args);
    });
    // At least 900 ms shows the asked second was waited, not the 375 to 625 ms of retry 0's usual
    // back-off.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);
    EXPECT_EQ(body.size(), 3u);
    EXPECT_EQ(report.status, 200);
    // Exactly two requests: the refused one and the retry that got the body.
    EXPECT_EQ(forum.TakeRequests().size(), 2u);
}

}  // namespace
}  // namespace harvest_test
