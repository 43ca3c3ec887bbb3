// An answer's header bytes as they come off the network: libcurl hands over one line at a time,
// each with its line break, the lines are collected into the raw header text, and the request
// reads Location, Set-Cookie, the status, the charset and Retry-After from that block; the
// cookie store reads the names of the cookies set and the lines it lists its cookies in. Besides
// running clean under the sanitizers, the block and what is read from it must keep the promises
// below.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/require.h"
#include "web/cookie_limits.h"
#include "web/cookie_store.h"
#include "web/request_report.h"
#include "web/response_headers.h"

namespace {

std::size_t Count(std::string_view text, std::string_view sub) {
    std::size_t count = 0;
    for (std::size_t at = text.find(sub); at != std::string_view::npos; at = text.find(sub, at + 1))
        ++count;
    return count;
}

// Delivers `bytes` as libcurl does, a piece up to and including each LF, and collects the raw
// header text. `lines` counts the pieces; `status` tells whether one was a status line.
std::string Collect(std::string_view bytes, std::size_t& lines, bool& status) {
    std::string raw;
    lines = 0;
    status = false;
    for (std::size_t at = 0; at < bytes.size(); ++lines) {
        const std::size_t lf = bytes.find('\n', at);
        const std::size_t end = lf == std::string_view::npos ? bytes.size() : lf + 1;
        const std::string_view line = bytes.substr(at, end - at);
        const bool starts = web::AddHeaderLine(raw, line);
        REQUIRE(starts == line.starts_with("HTTP/"));
        status = status || starts;
        at = end;
    }
    return raw;
}

// What is read from a block is taken from the block, and no more of it than there is.
void CheckRead(std::string_view raw) {
    const web::ResponseHeaders read = web::ReadResponseHeaders(raw);
    if (read.hasLocation) {
        REQUIRE(raw.find("Location:") != std::string_view::npos);
        REQUIRE(raw.find(read.location) != std::string_view::npos);
    } else {
        REQUIRE(read.location.empty());
    }
    const std::string& cookies = read.receivedCookies;
    REQUIRE(cookies.empty() || cookies.ends_with("; "));
    REQUIRE(cookies.size() <= raw.size() + 2 * Count(raw, "Set-Cookie"));
    REQUIRE(!read.movedPermanently || raw.find("301") != std::string_view::npos);
}

// A wait asked for is never negative and never past a day, whatever the value.
void CheckRetryAfter(std::string_view value) {
    using namespace std::chrono_literals;
    if (const auto wait = web::RetryAfterDelay(value))
        REQUIRE(*wait >= 0s && *wait <= 24h);
}

// Each line read as a Set-Cookie header and as a listed cookie: what is read comes from the line,
// and no choice among the cookies read passes the limits.
void CheckCookies(std::string_view bytes) {
    std::vector<web::KeptCookie> cookies;
    for (std::size_t at = 0; at <= bytes.size();) {
        const std::size_t lf = std::min(bytes.find('\n', at), bytes.size());
        const std::string_view line = bytes.substr(at, lf - at);
        at = lf + 1;
        const std::string name = web::SetCookieName(line);
        REQUIRE(line.find(name) != std::string_view::npos);
        if (auto cookie = web::ReadCookieLine(line)) {
            REQUIRE(!cookie->host.empty() && !cookie->name.empty());
            REQUIRE(cookie->bytes <= line.size());
            cookies.push_back(std::move(*cookie));
        }
    }
    const std::vector<bool> keep = web::CookiesToKeep(cookies);
    REQUIRE(keep.size() == cookies.size());
    std::size_t kept = 0, bytesKept = 0;
    for (std::size_t i = 0; i < keep.size(); ++i) {
        kept += keep[i] ? 1 : 0;
        bytesKept += keep[i] ? cookies[i].bytes : 0;
    }
    REQUIRE(kept <= web::kMaxCookies && bytesKept <= web::kMaxCookieBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t lines = 0;
    bool status = false;
    const std::string raw = Collect(bytes, lines, status);

    // Every line ends in one CR LF and none holds a bare LF; a line grows by one byte at most,
    // an unended last one by two.
    REQUIRE(raw.empty() || raw.ends_with("\r\n"));
    for (std::size_t lf = raw.find('\n'); lf != std::string::npos; lf = raw.find('\n', lf + 1))
        REQUIRE(lf > 0 && raw[lf - 1] == '\r');
    REQUIRE(raw.size() <= size + lines + 1);
    REQUIRE(!status || raw.starts_with("HTTP/"));
    // The collected text, delivered again line by line, comes back unchanged.
    std::size_t again = 0;
    REQUIRE(Collect(raw, again, status) == raw);

    CheckRead(raw);
    CheckRetryAfter(web::HeaderField(raw, "Retry-After"));
    CheckRetryAfter(bytes);
    CheckCookies(bytes);
    return 0;
}
