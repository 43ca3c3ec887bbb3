#pragma once

#include "web/text.h"

namespace web {

// The value after the first colon, trimmed; empty when the line has no colon.
Text HeaderValue(std::string_view line);
// The lower-case host of `url` (http assumed when it names no scheme).
Text UrlHost(std::string_view url, bool rootDomainOnly = false, bool keepPort = false);
// The port the URL names, else 443 for https and 80 otherwise.
int UrlPort(std::string_view url);
// The path with its query, at least "/".
Text UrlPath(std::string_view url);

}  // namespace web
