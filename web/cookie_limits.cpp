/*
 * Parses cookie-file lines into size records, then chooses which cookies to keep, going from
 * newest to oldest, within the per-host and process-wide count and byte limits. ReadCookieLine
 * produces the records that CookiesToKeep takes, and the selection is greedy, so a cookie that
 * does not fit is skipped without stopping later, smaller ones.
 */
#include "web/cookie_limits.h"

#include <unordered_map>

#include "web/text.h"

namespace web {
namespace {

constexpr std::string_view kHttpOnly = "#HttpOnly_";
constexpr std::size_t kFields = 7;

}  // namespace

std::optional<KeptCookie> ReadCookieLine(std::string_view line) {
    if (line.starts_with(kHttpOnly))
        line.remove_prefix(kHttpOnly.size());
    else if (line.starts_with('#'))
        return std::nullopt;
    std::string_view fields[kFields];
    std::size_t count = 0;
    for (std::size_t at = 0; count < kFields; ++count) {
        // The seventh field, the value, runs to the end of the line, so any tabs inside it stay; a
        // line with fewer than six tabs gives nothing.
        const std::size_t tab = count + 1 < kFields ? line.find('\t', at) : line.size();
        if (tab == std::string_view::npos)
            return std::nullopt;
        fields[count] = line.substr(at, tab - at);
        at = tab + 1;
    }
    std::string_view domain = fields[0];
    if (domain.starts_with('.'))
        domain.remove_prefix(1);
    if (domain.empty() || fields[5].empty())
        return std::nullopt;
    KeptCookie cookie;
    cookie.host = ToLowerAscii(domain);
    cookie.name = std::string(fields[5]);
    // The domain is counted as written, with any leading dot; the flags and expiry are not
    // counted.
    cookie.bytes = fields[0].size() + fields[2].size() + fields[5].size() + fields[6].size();
    return cookie;
}

std::vector<bool> CookiesToKeep(const std::vector<KeptCookie>& newestFirst) {
    struct Held {
        std::size_t count = 0;
        std::size_t bytes = 0;
    };
    // The keys view the host strings inside newestFirst, which outlive this map.
    std::unordered_map<std::string_view, Held> hosts;
    Held all;
    std::vector<bool> keep(newestFirst.size(), false);
    for (std::size_t i = 0; i < newestFirst.size(); ++i) {
        const KeptCookie& cookie = newestFirst[i];
        Held& host = hosts[cookie.host];
        // Compared with what remains, so that no sum can wrap.
        if (host.count == kMaxCookiesPerHost || all.count == kMaxCookies ||
            cookie.bytes > kMaxCookieBytesPerHost - host.bytes ||
            cookie.bytes > kMaxCookieBytes - all.bytes)
            continue;
        // A skipped cookie does not end the pass: with 65,000 bytes held for a host, a 600-byte
        // cookie (more than the 536 left) is dropped while a later 500-byte one is kept.
        keep[i] = true;
        ++host.count;
        host.bytes += cookie.bytes;
        ++all.count;
        all.bytes += cookie.bytes;
    }
    return keep;
}

}  // namespace web
