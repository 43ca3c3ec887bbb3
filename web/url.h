#pragma once

#include "web/text.h"

namespace web {

// The value after the first colon, trimmed; empty when the line has no colon.
Text HeaderValue(std::string_view line);
// The lower-case host of `url`: after an "http://" or "https://" that opens it (http is assumed
// when it names no scheme), up to the first "/", "?" or "#". `rootDomainOnly` keeps the last two
// labels; the port is dropped unless `keepPort`.
Text UrlHost(std::string_view url, bool rootDomainOnly = false, bool keepPort = false);
// The port the URL names, else 443 for https and 80 otherwise.
int UrlPort(std::string_view url);
// What follows the host and port, at least "/"; a query right after the host gets a "/" in front.
Text UrlPath(std::string_view url);

}  // namespace web
