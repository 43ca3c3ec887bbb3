/*
 * Builds one answer's raw header text line by line as the transfer delivers it, then reads that
 * text. HeaderField looks up a single field by name. ReadResponseHeaders derives the location, the
 * cookie pairs, the 301 flag and the UTF-8 flag that the request logic acts on.
 */
#include "web/response_headers.h"

#include "web/extract.h"
#include "web/url.h"

namespace web {

bool AddHeaderLine(std::string& rawHeaders, std::string_view line) {
    const bool starts = line.starts_with("HTTP/");
    // Clearing here leaves only the last answer's lines, so after "HTTP/1.1 100 Continue" and then
    // "HTTP/1.1 200 OK" only the 200 block remains.
    if (starts)
        rawHeaders.clear();
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    rawHeaders.append(line);
    rawHeaders += "\r\n";
    return starts;
}

std::string HeaderField(std::string_view rawHeaders, std::string_view name) {
    // Text with no CR LF has no field lines, so the loop never runs and the result is empty.
    std::size_t at = rawHeaders.find("\r\n");  // past the status line
    while (at != std::string_view::npos) {
        const std::size_t start = at + 2;
        at = rawHeaders.find("\r\n", start);
        // On the last line `at` is npos, so the substring runs to the end of the text.
        const std::string_view line = rawHeaders.substr(start, at - start);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos ||
            ToLowerAscii(line.substr(0, colon)) != ToLowerAscii(name))
            continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        return std::string(value);
    }
    return {};
}

ResponseHeaders ReadResponseHeaders(std::string_view rawHeaders) {
    static constexpr std::string_view kSetCookie = "Set-Cookie:";
    ResponseHeaders read;
    // Lines split on character boundaries: a GBK lead byte before CR LF joins the next line.
    for (const Text& line : SplitText(rawHeaders, "\r\n")) {
        // Anywhere in the line and case-sensitive, so a Content-Location line counts too.
        if (FindText(line, "Location:") > 0) {
            read.location = HeaderValue(line);
            read.hasLocation = true;
        }
        // The cheap case-sensitive check comes first; a line holding "Set-Cookie" without a colon
        // after it is skipped.
        if (FindText(line, "Set-Cookie") > 0) {
            const int at = FindText(line, kSetCookie, 1, false);
            if (at < 1)
                continue;
            // The pair only: the attributes after the first ";" are dropped.
            const int valueAt = at + static_cast<int>(kSetCookie.size());
            const int end = FindText(line, ";", valueAt);
            // Positions are 1-based. For "Set-Cookie: a=1; Path=/" valueAt is 12 and ";" is at 16,
            // so " a=1" is taken and trimmed to "a=1".
            const int length = (end < 1 ? static_cast<int>(line.size()) + 1 : end) - valueAt;
            read.receivedCookies += TrimText(SubText(line, valueAt, length)) + "; ";
        }
    }
    // Only "HTTP/1.1 301 Moved ..." counts; an HTTP/1.0 or HTTP/2 status line or another reason
    // phrase leaves the flag false.
    read.movedPermanently = ExtractBetween(rawHeaders, "HTTP/1.1 ", " Moved") == "301";
    read.saysUtf8 = rawHeaders.find("charset=utf-8") != std::string_view::npos;
    return read;
}

}  // namespace web
