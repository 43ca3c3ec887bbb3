#pragma once

// How many cookies, and how many of their bytes, the process keeps for the servers that set
// them: a forum that sets new cookies on every answer must not make each later request slower
// and the process larger. Internal to web/.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace web {

inline constexpr std::size_t kMaxCookiesPerHost = 100;
inline constexpr std::size_t kMaxCookies = 1000;
// Names, values, domains and paths together.
inline constexpr std::size_t kMaxCookieBytesPerHost = 64 * 1024;
inline constexpr std::size_t kMaxCookieBytes = 512 * 1024;

// One kept cookie, read from its line in the cookie-file format libcurl lists its store in:
// domain, subdomain flag, path, secure flag, expiry, name and value, separated by tabs, the
// domain perhaps behind "#HttpOnly_".
struct KeptCookie {
    std::string line;  // as listed, for putting it back
    std::string host;  // the domain in lower case, without a leading dot
    std::string name;
    std::size_t bytes = 0;
};

// Nothing when the line is not a cookie line.
std::optional<KeptCookie> ReadCookieLine(std::string_view line);

// Which of `newestFirst` stay: per host the newest kMaxCookiesPerHost as long as they hold at
// most kMaxCookieBytesPerHost, and of those the newest kMaxCookies within kMaxCookieBytes.
std::vector<bool> CookiesToKeep(const std::vector<KeptCookie>& newestFirst);

}  // namespace web
