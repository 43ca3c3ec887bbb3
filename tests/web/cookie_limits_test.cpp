// Which kept cookies stay when a forum sets more than the process keeps.

#include "web/cookie_limits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace web {
namespace {

TEST(CookieLimitsTest, ReadsTheLinesTheStoreListsItsCookiesIn) {
    struct Case {
        std::string line;
        bool read;
        std::string host, name;
        std::size_t bytes;
    };
    const Case cases[] = {
        {"127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tabc", true, "127.0.0.1", "sid", 16},
        {".Forum.Example\tTRUE\t/f\tTRUE\t1999999999\tk\t", true, "forum.example", "k", 17},
        {"#HttpOnly_forum.example\tFALSE\t/\tFALSE\t0\tk\tv\tw", true, "forum.example", "k", 18},
        {"# a comment\tFALSE\t/\tFALSE\t0\tk\tv", false, "", "", 0},
        {"forum.example\tFALSE\t/\tFALSE\t0\tk", false, "", "", 0},
        {"\tFALSE\t/\tFALSE\t0\tk\tv", false, "", "", 0},
        {"forum.example\tFALSE\t/\tFALSE\t0\t\tv", false, "", "", 0},
        {"", false, "", "", 0},
    };
    for (const Case& c : cases) {
        const auto cookie = ReadCookieLine(c.line);
        ASSERT_EQ(cookie.has_value(), c.read) << c.line;
        if (!cookie)
            continue;
        EXPECT_EQ(cookie->host, c.host) << c.line;
        EXPECT_EQ(cookie->name, c.name) << c.line;
        EXPECT_EQ(cookie->bytes, c.bytes) << c.line;
    }
}

KeptCookie Cookie(const std::string& host, std::size_t bytes = 10) {
    return {{}, host, "n", bytes};
}

std::size_t Kept(const std::vector<bool>& keep, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    std::size_t count = 0;
    for (std::size_t i = from; i < std::min(to, keep.size()); ++i)
        count += keep[i] ? 1 : 0;
    return count;
}

TEST(CookieLimitsTest, KeepsTheNewestOfEachHostAndOfAll) {
    // One host: the newest hundred, the rest dropped.
    std::vector<KeptCookie> one(250, Cookie("forum.example"));
    auto keep = CookiesToKeep(one);
    EXPECT_EQ(Kept(keep, 0, kMaxCookiesPerHost), kMaxCookiesPerHost);
    EXPECT_EQ(Kept(keep, kMaxCookiesPerHost), 0u);

    // Another host's cookies do not count against this one's; newest first across hosts.
    std::vector<KeptCookie> two;
    for (int i = 0; i < 150; ++i) {
        two.push_back(Cookie("a.example"));
        two.push_back(Cookie("b.example"));
    }
    keep = CookiesToKeep(two);
    EXPECT_EQ(Kept(keep), 2 * kMaxCookiesPerHost);
    EXPECT_EQ(Kept(keep, 0, 2 * kMaxCookiesPerHost), 2 * kMaxCookiesPerHost);

    // Many hosts: the newest thousand in all.
    std::vector<KeptCookie> many;
    for (int i = 0; i < 3000; ++i)
        many.push_back(Cookie("h" + std::to_string(i % 40) + ".example"));
    keep = CookiesToKeep(many);
    EXPECT_EQ(Kept(keep, 0, kMaxCookies), kMaxCookies);
    EXPECT_EQ(Kept(keep, kMaxCookies), 0u);
}

TEST(CookieLimitsTest, KeepsTheNewestThatFitTheByteLimits) {
    // 4 KB cookies: a host holds only as many as its bytes allow; a small older one still fits.
    std::vector<KeptCookie> big(40, Cookie("forum.example", 4000));
    big.push_back(Cookie("forum.example", 10));
    auto keep = CookiesToKeep(big);
    EXPECT_EQ(Kept(keep, 0, 40), kMaxCookieBytesPerHost / 4000);
    EXPECT_TRUE(keep.back());

    // Across hosts the total is bounded too.
    std::vector<KeptCookie> wide;
    for (int i = 0; i < 1000; ++i)
        wide.push_back(Cookie("h" + std::to_string(i) + ".example", 4000));
    keep = CookiesToKeep(wide);
    EXPECT_EQ(Kept(keep), kMaxCookieBytes / 4000);
    EXPECT_EQ(Kept(keep, 0, kMaxCookieBytes / 4000), kMaxCookieBytes / 4000);

    // A cookie larger than any limit, and sizes near the top of the range, never wrap a sum.
    std::vector<KeptCookie> huge = {Cookie("x", SIZE_MAX), Cookie("x", SIZE_MAX / 2 + 1),
                                    Cookie("x", kMaxCookieBytesPerHost), Cookie("x", 1)};
    keep = CookiesToKeep(huge);
    EXPECT_EQ(keep, (std::vector<bool>{false, false, true, false}));
}

}  // namespace
}  // namespace web
