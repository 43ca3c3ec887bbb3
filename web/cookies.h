#pragma once

#include "web/text.h"

namespace web {

// New pairs first, then the old pairs whose names the new ones do not set; "=deleted" pairs
// drop out. Both arguments are left without spaces; the result also replaces `cookies`.
Text MergeCookies(Text& cookies, Text& newCookies);
Text CookieName(std::string_view pair);
bool HasCookieName(const TextList& pairs, std::string_view name);
// Drops repeated pieces of `text` split at `separator`.
Text UniqueJoin(std::string_view text, std::string_view separator);
bool ListContains(const TextList& list, std::string_view item);

}  // namespace web
