#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "web/request_report.h"
#include "web/text.h"

namespace web {

inline constexpr std::string_view DefaultUserAgent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; 125LA; .NET CLR 2.0.50727; .NET CLR "
    "3.0.04506.648; .NET CLR 3.5.21022)";

// The optional arguments of HttpRequest. In-out and out arguments are the caller's variables,
// named by pointer; a null pointer leaves the argument out.
struct HttpRequestArgs {
    int method = 0;  // 0 GET, 1 POST
    Text postText;
    Text* sendCookies = nullptr;      // in-out; absent when null
    Text* receivedCookies = nullptr;  // out
    Text* extraHeaders = nullptr;     // in-out
    Text* location = nullptr;         // in-out
    bool noAutoRedirect = false;
    Bytes* postBytes = nullptr;       // in-out
    std::optional<Text> proxy;        // "host:port" for http addresses; absent: a direct connection
    Text* rawHeaders = nullptr;       // out
    RequestReport* report = nullptr;  // out: how the request (the last of a 301 chain) ended
};

// Fetches `url` over http or https and gives the body (GBK when the page announces UTF-8), or
// an empty buffer when the request cannot be made. A stop request abandons the transfer at once
// and gives an empty buffer. When no answer arrives (no connection, another scheme, a stop, a
// body over 256 MiB) the caller's variables are left as they were. Connections stay open for
// the calling thread's next request. Without `sendCookies` the cookies servers set are kept in
// one store for the process and sent back on later requests; with it that store is left alone.
Bytes HttpRequest(const Text& url, const HttpRequestArgs& args = {}, std::stop_token stop = {});

// The optional arguments of ReadWholeUrl.
struct WholeUrlArgs {
    std::vector<std::string> headerLines;  // sent after the usual ones, e.g. "If-None-Match: x"
    RequestReport* report = nullptr;       // out: how the request ended
};

// Downloads `url` whole with an HTTP/1.0 GET, redirects followed, the process's cookies kept and
// sent; the body whatever the status, after a failure what arrived (usually nothing). An empty
// address makes no request.
Bytes ReadWholeUrl(const Text& url, std::stop_token stop = {}, const WholeUrlArgs& args = {});

// Empties the process's cookie store.
void ForgetKeptCookies();

}  // namespace web
