#include "web/http_request.h"

#include "web/code_page.h"
#include "web/cookie_store.h"
#include "web/cookies.h"
#include "web/curl_session.h"
#include "web/request_address.h"
#include "web/response_headers.h"
#include "web/url.h"

namespace web {
namespace {

constexpr std::string_view kWholeUrlAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

bool StartsWithHttps(std::string_view url) {
    return ToLowerAscii(url.substr(0, 5)) == "https";
}

// The address as the browser platform would connect to it: host, port and path taken apart
// and put together again, every byte fit for a request line. Empty when it cannot be spoken.
Text RequestAddress(const Text& url) {
    if (HasForeignScheme(url))
        return {};
    const Text host = UrlHost(url);
    if (host.empty())
        return {};
    Text address = StartsWithHttps(url) ? "https://" : "http://";
    address += host;
    // Port 0 stands for the service's default port.
    if (const int port = UrlPort(url); port != 0)
        address += ":" + std::to_string(port);
    address += UrlPath(url);
    return EscapeRequestBytes(address);
}

// The agent named by a User-Agent line of the extra headers, else the default one.
Text AgentOf(const Text& headers) {
    static constexpr std::string_view kName = "User-Agent:";
    const int at = FindText(headers, kName, 1, false);
    if (at < 1)
        return Text(DefaultUserAgent);
    const int valueAt = at + static_cast<int>(kName.size());
    const int end = FindText(headers, "\r\n", valueAt);
    const int length = (end < 1 ? static_cast<int>(headers.size()) + 1 : end) - valueAt;
    return TrimText(SubText(headers, valueAt, length));
}

bool Contains(std::string_view text, std::string_view sub) {
    return FindText(text, sub) > 0;
}

// The header block completed with the browser-like defaults. `cookieLine` is the Cookie line
// appended for the cookies, or empty.
Text CompleteHeaders(Text block, const Text& url, const Text& cookies, Text& cookieLine) {
    if (!Contains(block, "Referer:")) {
        block += block.empty() ? "Referer: " + url : "\r\nReferer: " + url;
    }
    if (!Contains(block, "Accept:"))
        block += "\r\nAccept: */*";
    if (!Contains(block, "Accept-Language:"))
        block += "\r\nAccept-Language: zh-cn";
    if (!Contains(block, "Content-Type:"))
        block += "\r\nContent-Type: application/x-www-form-urlencoded";
    cookieLine.clear();
    if (!cookies.empty()) {
        cookieLine = "\r\nCookie: " + cookies;
        block += cookieLine;
    }
    return block;
}

// The lines of a header block for libcurl. CR and LF never reach the wire inside a line.
std::vector<std::string> HeaderLines(const Text& block) {
    std::vector<std::string> lines;
    for (Text& line : SplitText(block, "\r\n")) {
        std::erase_if(line, [](char c) { return c == '\r' || c == '\n'; });
        if (!line.empty())
            lines.push_back(std::move(line));
    }
    return lines;
}

// The body counts only where the announcement begins below byte 500.
bool AnnouncesUtf8(const Bytes& body, const ResponseHeaders& read) {
    static constexpr std::string_view kCharset = "charset=utf-8";
    const std::string_view bytes(reinterpret_cast<const char*>(body.data()), body.size());
    const auto at = bytes.find(kCharset);
    return (at != std::string_view::npos && at + 1 < 500) || read.saysUtf8;
}

template <typename T>
void Store(T* target, T value) {
    if (target)
        *target = std::move(value);
}

// The requested address as the Referer line carries it: its own bytes, but never a line break or
// a zero byte, which would end the line or the header block.
Text RefererOf(Text url) {
    std::erase_if(url, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    return url;
}

// `redirects`: followed so far by the request, this transfer's included.
void Report(RequestReport* report, const TransferResult& result, long redirects) {
    if (report == nullptr)
        return;
    report->end = result.end;
    report->status = result.status;
    report->reason = result.reason;
    report->retryAfter = HeaderField(result.rawHeaders, "Retry-After");
    report->etag = HeaderField(result.rawHeaders, "ETag");
    report->lastModified = HeaderField(result.rawHeaders, "Last-Modified");
    report->redirectsSpent =
        result.status >= 300 && result.status < 400 && redirects >= kMaxRedirects;
}

void ReportNoAddress(RequestReport* report) {
    if (report != nullptr)
        *report = {RequestEnd::NoAddress, 0, "not an http or https address", {}, {}, {}, false};
}

}  // namespace

Bytes HttpRequest(const Text& url, const HttpRequestArgs& args, std::stop_token stop) {
    Text address = url;
    Text previousCookieLine;  // the Cookie line the previous request of a 301 chain appended
    // Redirects followed so far, by libcurl within a transfer and by the 301 step below: one
    // budget for both, so that a request makes at most kMaxRedirects of them, however they mix.
    long redirects = 0;
    for (;;) {
        const Text target = RequestAddress(address);
        if (target.empty()) {
            ReportNoAddress(args.report);
            return {};
        }

        Text headers = args.extraHeaders ? *args.extraHeaders : Text();
        // A repeated request carries the merged cookies in one Cookie line, not two.
        if (!previousCookieLine.empty() && headers.ends_with(previousCookieLine)) {
            headers.resize(headers.size() - previousCookieLine.size());
        }
        const Text agent = AgentOf(headers);
        const Text cookies = args.sendCookies ? *args.sendCookies : Text();
        Text cookieLine;
        headers = CompleteHeaders(std::move(headers), RefererOf(address), cookies, cookieLine);

        const bool post = args.method == 1;
        Bytes postBytes = args.postBytes ? *args.postBytes : Bytes();
        if (post && postBytes.empty())
            postBytes.assign(args.postText.begin(), args.postText.end());

        TransferRequest request;
        request.url = target;
        request.post = post;
        request.postBody = &postBytes;
        request.headerLines = HeaderLines(headers);
        request.userAgent = agent;
        request.followRedirects = !args.noAutoRedirect;
        // The proxy list names http servers only: https goes direct, as on the platform.
        if (!StartsWithHttps(target))
            request.proxy = args.proxy;
        // Caller-kept cookies switch the platform's own cookie handling off.
        request.keepCookies = args.sendCookies == nullptr;
        request.maxRedirects = kMaxRedirects - redirects;
        TransferResult result = RunTransfer(request, stop);
        redirects += result.redirects;
        Report(args.report, result, redirects);
        // A request that could not be made, was stopped or grew too large changes nothing.
        if (result.outcome == TransferOutcome::kNoResponse ||
            result.outcome == TransferOutcome::kStopped ||
            result.outcome == TransferOutcome::kTooLarge) {
            return {};
        }

        Store(args.extraHeaders, headers);
        if (post)
            Store(args.postBytes, postBytes);
        Store(args.rawHeaders, result.rawHeaders);
        ResponseHeaders read = ReadResponseHeaders(result.rawHeaders);
        Text location = args.location ? *args.location : Text();
        if (read.hasLocation)
            location = read.location;
        if (args.sendCookies)
            MergeCookies(*args.sendCookies, read.receivedCookies);
        Store(args.receivedCookies, read.receivedCookies);
        if (location.empty())
            location = result.rawHeaders;

        // Past the budget the last answer is returned, 301 or not.
        const bool followMoved =
            read.movedPermanently && read.hasLocation && redirects < kMaxRedirects;
        if (followMoved) {
            ++redirects;
            Store(args.location, Text());
            address = location + UrlPath(address);
            previousCookieLine = cookieLine;
            continue;
        }
        Store(args.location, location);
        if (AnnouncesUtf8(result.body, read))
            return Utf8BytesToGbk(result.body);
        return std::move(result.body);
    }
}

Bytes ReadWholeUrl(const Text& url, std::stop_token stop, const WholeUrlArgs& args) {
    if (url.empty() || HasForeignScheme(url)) {
        ReportNoAddress(args.report);
        return {};
    }
    TransferRequest request;
    request.url = EscapeRequestBytes(url);
    request.http10 = true;
    request.userAgent = kWholeUrlAgent;
    // The platform keeps HTTP/1.0 connections alive too.
    request.headerLines = {"Accept: */*", "Connection: Keep-Alive"};
    request.headerLines.insert(request.headerLines.end(), args.headerLines.begin(),
                               args.headerLines.end());
    request.keepCookies = true;
    TransferResult result = RunTransfer(request, stop);
    Report(args.report, result, result.redirects);
    if (result.outcome == TransferOutcome::kStopped ||
        result.outcome == TransferOutcome::kTooLarge) {
        return {};
    }
    return std::move(result.body);
}

void ForgetKeptCookies() {
    ClearCookieStore();
}

}  // namespace web
