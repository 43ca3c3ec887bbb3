/*
 * Checks the two steps that turn libcurl's header callbacks into usable facts. AddHeaderLine
 * appends each delivered line to one block, starting over whenever a status line begins a new
 * answer, and normalises line endings; ReadResponseHeaders then reads the location, received
 * cookies, permanent-move flag and UTF-8 hint from such a block. The second check is table-driven,
 * each case named for the rule it pins down.
 */
#include "web/response_headers.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using web::AddHeaderLine;
using web::ReadResponseHeaders;
using web::Text;

// The lines of an interim answer and of a server that ends lines its own way, as libcurl hands
// them over: only the final answer stays, each line ending in exactly one CR LF.
TEST(ResponseHeadersTest, CollectsTheFinalAnswersLinesEachEndingInCrLf) {
    // Each line is paired with whether AddHeaderLine should report it as the start of an answer;
    // only the two status lines do.
    const std::vector<std::pair<std::string, bool>> delivered = {
        {"HTTP/1.1 100 Continue\r\n", true},
        {"\r\n", false},
        {"HTTP/1.1 200 OK\n", true},
        {"X-A: 1\r\r\n", false},
        {"X-B: a\rb\n", false},
        {"X-Cut", false},
    };
    // Text already in raw is discarded when the first status line arrives, and the whole 100
    // Continue block goes the same way when the 200 line follows.
    std::string raw = "left from before\r\n";
    for (const auto& [line, starts] : delivered)
        EXPECT_EQ(AddHeaderLine(raw, line), starts) << line;
    // Trailing CRs before the LF collapse to one CR LF, a CR inside a value stays, and a line cut
    // off with no ending gains CR LF.
    EXPECT_EQ(raw, "HTTP/1.1 200 OK\r\nX-A: 1\r\nX-B: a\rb\r\nX-Cut\r\n");
}

// One row of the table: the raw head block and every field ReadResponseHeaders should produce from
// it.
struct ReadCase {
    const char* name;
    Text raw;
    bool hasLocation;
    Text location;
    // Expected receivedCookies: each taken pair with its attributes dropped, followed by "; ".
    Text cookies;
    bool moved;
    bool utf8;
};

// Lets gtest print a case by its name in failure output.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadResponseHeadersTest : public testing::TestWithParam<ReadCase> {};

// Of Location and Content-Location the last line wins, trimmed and keeping colons after the first;
// a 301 counts as moved whatever its reason text, but only under HTTP/1.1; lowercase set-cookie is
// skipped while X-Set-Cookie is taken, an empty Set-Cookie adds an empty piece and a line without
// a colon adds none; only a lowercase charset=utf-8 anywhere in the block sets the UTF-8 flag.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ReadResponseHeadersTest,
    testing::Values(
        ReadCase{
            "LastLocationLikeLineWins",
            "HTTP/1.1 301 Moved Permanently\r\nLocation: /a\r\nContent-Location:  /b:c \r\n\r\n",
            true, "/b:c", "", true, false},
        ReadCase{"MovedInAnyCase", "HTTP/1.1 301 moved\r\n\r\n", false, "", "", true, false},
        ReadCase{"Http10MovedIsNoMove", "HTTP/1.0 301 Moved Permanently\r\nLocation: /x\r\n\r\n",
                 true, "/x", "", false, false},
        ReadCase{"CookieLinesNamedExactlyWithTheirPairsOnly",
                 "HTTP/1.1 200 OK\r\nset-cookie: a=1\r\nSet-Cookie: b=2;path=/\r\n"
                 "X-Set-Cookie: c=3\r\nSet-Cookie:\r\nSet-Cookie no colon\r\n\r\n",
                 false, "", "b=2; c=3; ; ", false, false},
        ReadCase{"CharsetInLowerCaseOnly",
                 "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n", false, "", "",
                 false, false},
        ReadCase{"CharsetAnywhereInTheBlock", "HTTP/1.1 200 OK\r\nX-Note: charset=utf-8\r\n\r\n",
                 false, "", "", false, true}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST_P(ReadResponseHeadersTest, ReadsLocationCookiesStatusAndCharset) {
    const ReadCase& c = GetParam();
    // One call yields all five fields, so each case checks them together.
    const web::ResponseHeaders read = ReadResponseHeaders(c.raw);
    EXPECT_EQ(read.hasLocation, c.hasLocation);
    EXPECT_EQ(read.location, c.location);
    EXPECT_EQ(read.receivedCookies, c.cookies);
    EXPECT_EQ(read.movedPermanently, c.moved);
    EXPECT_EQ(read.saysUtf8, c.utf8);
}

}  // namespace
