#include "web/url.h"

namespace web {
namespace {

constexpr std::string_view kHttpsScheme = "https://";
constexpr std::string_view kHttpScheme = "http://";
constexpr int kHttpsPort = 443;
constexpr int kHttpPort = 80;

// Bytes of a scheme that opens `url` (any case); only a scheme at the very start counts, so an
// address carried in the query is never taken for the URL's own.
std::size_t SchemeLength(std::string_view url) {
    for (const std::string_view scheme : {kHttpsScheme, kHttpScheme}) {
        if (FindFromBoundary(url.substr(0, scheme.size()), scheme, 0, false) == 0) {
            return scheme.size();
        }
    }
    return 0;
}

// Where the host (with its port) ends: at the first "/", "?" or "#" after the scheme, on a
// character boundary, or at the end of the URL.
std::size_t AuthorityEnd(std::string_view url, std::size_t from) {
    std::size_t i = from;
    while (i < url.size()) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (c == '/' || c == '?' || c == '#') {
            return i;
        }
        i += c >= 0x80 ? 2 : 1;
    }
    return url.size();
}

}  // namespace

Text HeaderValue(std::string_view line) {
    const int colon = FindText(line, ":");
    return colon < 0 ? Text() : TrimText(line.substr(static_cast<std::size_t>(colon)));
}

Text UrlHost(std::string_view url, bool rootDomainOnly, bool keepPort) {
    const std::size_t hostStart = SchemeLength(url);
    Text host = ToLowerAscii(url.substr(hostStart, AuthorityEnd(url, hostStart) - hostStart));
    if (rootDomainOnly) {
        const TextList labels = SplitText(host, ".");
        if (labels.size() > 1) {
            host = labels[labels.size() - 2] + "." + labels.back();
        }
    }
    if (!keepPort) {
        const int colon = FindText(host, ":");
        if (colon > 0) {
            host.resize(static_cast<std::size_t>(colon) - 1);
        }
    }
    return host;
}

int UrlPort(std::string_view url) {
    const Text host = UrlHost(url, false, true);
    const int colon = FindTextReverse(host, ":");
    if (colon > 0) {
        return TextToInt(std::string_view(host).substr(static_cast<std::size_t>(colon)));
    }
    return ToLowerAscii(LeftText(url, 5)) == "https" ? kHttpsPort : kHttpPort;
}

Text UrlPath(std::string_view url) {
    // The path starts where the host ends, looked for after the scheme's "://" so that a host
    // whose letters also occur in the scheme (http://t/x) is not found there.
    const std::string_view rest = url.substr(AuthorityEnd(url, SchemeLength(url)));
    if (!rest.empty() && rest.front() == '/') {
        return Text(rest);
    }
    return "/" + Text(rest);
}

}  // namespace web
