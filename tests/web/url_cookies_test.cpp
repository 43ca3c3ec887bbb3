/*
 * Checks URL dissection, header-value reading and cookie-string handling. UrlHost, UrlPort and
 * UrlPath split one URL into lowercase host, host with port, root domain, numeric port and path;
 * HeaderValue takes what follows a header's colon. MergeCookies folds freshly received cookies
 * into a stored cookie string and rewrites both strings in place, and the last checks cover cookie
 * names, list membership and duplicate-free joining.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/printable.h"
#include "web/cookies.h"
#include "web/url.h"

namespace web {
namespace {

struct UrlCase {
    const char* url;
    const char* host;
    const char* hostWithPort;
    // Expected UrlHost(url, true): the last two labels of the host.
    const char* rootDomain;
    // Expected port: the one written in the URL, else 443 for an https scheme and 80 otherwise.
    int port;
    const char* path;
};

void PrintTo(const UrlCase& c, std::ostream* os) {
    *os << mosaro_test::Quoted(c.url);
}

class UrlPartsTest : public testing::TestWithParam<UrlCase> {};

TEST_P(UrlPartsTest, TakesUrlApart) {
    const UrlCase& c = GetParam();
    EXPECT_EQ(UrlHost(c.url), c.host) << c.url;
    EXPECT_EQ(UrlHost(c.url, false, true), c.hostWithPort) << c.url;
    EXPECT_EQ(UrlHost(c.url, true), c.rootDomain) << c.url;
    EXPECT_EQ(UrlPort(c.url), c.port) << c.url;
    EXPECT_EQ(UrlPath(c.url), c.path) << c.url;
}

// Scheme and host are read without regard to case and the host comes back lowercase; an empty port
// after the colon gives 0 yet stays in hostWithPort; a missing path becomes "/"; even an empty URL
// yields port 80 and path "/".
INSTANTIATE_TEST_SUITE_P(
    Cases, UrlPartsTest,
    testing::Values(
        UrlCase{"http://Web.Shop.example:81/f?kw=1", "web.shop.example", "web.shop.example:81",
                "shop.example", 81, "/f?kw=1"},
        UrlCase{"HTTPS://A.example/x", "a.example", "a.example", "a.example", 443, "/x"},
        UrlCase{"a.example/p", "a.example", "a.example", "a.example", 80, "/p"},
        UrlCase{"http://a.example:/p", "a.example", "a.example:", "a.example", 0, "/p"},
        UrlCase{"https://a.example:8443", "a.example", "a.example:8443", "a.example", 8443, "/"},
        UrlCase{"http://a.example", "a.example", "a.example", "a.example", 80, "/"},
        UrlCase{"http://x.y.z.example/A/B?C=D", "x.y.z.example", "x.y.z.example", "z.example", 80,
                "/A/B?C=D"},
        UrlCase{"localhost:8080/", "localhost", "localhost:8080", "localhost", 8080, "/"},
        UrlCase{"", "", "", "", 80, "/"},
        // The host ends at "?" or "#" as well as at "/".
        UrlCase{"http://a.example?x=1", "a.example", "a.example", "a.example", 80, "/?x=1"},
        UrlCase{"http://a.example#top", "a.example", "a.example", "a.example", 80, "/#top"},
        // Only a scheme at the very start counts, not an address in the query.
        UrlCase{"a.example/?u=http://b.example/c", "a.example", "a.example", "a.example", 80,
                "/?u=http://b.example/c"},
        // A host whose letters also occur in the scheme.
        UrlCase{"http://t/x", "t", "t", "t", 80, "/x"},
        UrlCase{"https://s/https", "s", "s", "s", 443, "/https"}));

// No colon, or nothing after it, gives empty text; otherwise the value is trimmed on both sides
// and any later colons are kept.
TEST(HeaderValueTest, TakesTrimmedTextAfterFirstColon) {
    EXPECT_EQ(HeaderValue("Location"), "");
    EXPECT_EQ(HeaderValue("Location:  /next"), "/next");
    EXPECT_EQ(HeaderValue("Location: http://a.example:81/x "), "http://a.example:81/x");
    EXPECT_EQ(HeaderValue("X-Empty:"), "");
    EXPECT_EQ(HeaderValue(""), "");
}

struct MergeCase {
    const char* cookies;
    const char* newCookies;
    const char* merged;
    // Expected newCookies afterwards: its spaces removed, its pairs otherwise as given.
    const char* newCookiesAfter;
};

void PrintTo(const MergeCase& c, std::ostream* os) {
    *os << mosaro_test::Quoted(c.cookies) << " with new " << mosaro_test::Quoted(c.newCookies);
}

class MergeCookiesTest : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeCookiesTest, NewPairsFirstThenOldOnesNotSet) {
    const MergeCase& c = GetParam();
    Text cookies = c.cookies;
    Text newCookies = c.newCookies;
    EXPECT_EQ(MergeCookies(cookies, newCookies), c.merged);
    EXPECT_EQ(cookies, c.merged);
    EXPECT_EQ(newCookies, c.newCookiesAfter);
}

// New pairs come first, each name once, then old pairs whose names the new list does not set; a
// value of deleted, new or old, drops the pair, and spaces, full-width ones too, are removed from
// old pairs.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeCookiesTest,
    testing::Values(MergeCase{"a=1; b=2", "b=3; c=4;", "b=3; c=4; a=1", "b=3;c=4;"},
                    MergeCase{"a=1; b=2", "b=deleted;", "a=1", "b=deleted;"},
                    MergeCase{"", "", "", ""}, MergeCase{"a=1", "", "a=1", ""},
                    MergeCase{"", "x=1", "x=1", "x=1"},
                    MergeCase{"a=1; a=2", "", "a=1", ""},  // of repeated old names the first
                    MergeCase{"x=1", "y=2;y=2", "y=2; x=1", "y=2;y=2"},
                    MergeCase{"a=\xA1\xA1"
                              "1",
                              "", "a=1", ""},
                    MergeCase{"a=deleted", "", "", ""}));

TEST(CookieTest, NamesAndLists) {
    // CookieName is the trimmed text before the first '=', or the whole text when there is none;
    // HasCookieName and ListContains compare exactly, case included, and an empty list holds
    // nothing.
    EXPECT_EQ(CookieName(" a =1"), "a");
    EXPECT_EQ(CookieName("flag"), "flag");
    EXPECT_EQ(CookieName("=v"), "");
    EXPECT_EQ(CookieName("k=v=w"), "k");
    EXPECT_TRUE(HasCookieName({"a=1", "b=2"}, "b"));
    EXPECT_FALSE(HasCookieName({"a=1", "b=2"}, "B"));
    EXPECT_FALSE(HasCookieName({}, ""));
    EXPECT_TRUE(ListContains({"x", "y"}, "y"));
    EXPECT_FALSE(ListContains({"x", "y"}, "Y"));
    EXPECT_FALSE(ListContains({}, ""));
}

TEST(UniqueJoinTest, DropsRepeatedPieces) {
    // Pieces are split on the separator, later repeats dropped, and the rest joined with the same
    // separator; a trailing separator leaves no empty piece.
    EXPECT_EQ(UniqueJoin("x; y; x; ", "; "), "x; y");
    EXPECT_EQ(UniqueJoin("a|b|a|a|c", "|"), "a|b|c");
    EXPECT_EQ(UniqueJoin("", "; "), "");
    EXPECT_EQ(UniqueJoin("only", "; "), "only");
}

}  // namespace
}  // namespace web
