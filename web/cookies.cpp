/*
 * Merges cookie header text. New name=value pairs come first, then old pairs whose names the new
 * ones lack; pairs ending in "=deleted" drop out, and UniqueJoin removes repeated pieces from the
 * joined result. CookieName, HasCookieName and ListContains are linear scans that the merge and
 * the join rely on.
 */
#include "web/cookies.h"

#include <algorithm>

namespace web {
namespace {

constexpr std::string_view kPairSeparator = ";";
constexpr std::string_view kJoinSeparator = "; ";
constexpr std::string_view kDeletedValue = "=deleted";

}  // namespace

Text MergeCookies(Text& cookies, Text& newCookies) {
    cookies = RemoveSpaces(cookies);
    newCookies = RemoveSpaces(newCookies);
    // Starting from the new pairs lets a new value win over an old one of the same name.
    TextList merged = SplitText(newCookies, kPairSeparator);
    for (Text& pair : SplitText(cookies, kPairSeparator)) {
        // Pairs appended here count for later ones: of repeated old names the first survives.
        if (!HasCookieName(merged, CookieName(pair))) {
            merged.push_back(std::move(pair));
        }
    }
    Text joined;
    for (const Text& pair : merged) {
        // Only the end of the pair is checked: "c=deleted" drops out, "c=deleted1" stays.
        if (RightText(pair, static_cast<int>(kDeletedValue.size())) != kDeletedValue) {
            joined.append(pair).append(kJoinSeparator);
        }
    }
    // Takes off the last separator; the min keeps an empty result empty rather than wrapping the
    // size.
    joined.resize(joined.size() - std::min(joined.size(), kJoinSeparator.size()));
    cookies = UniqueJoin(joined, kJoinSeparator);
    return cookies;
}

Text CookieName(std::string_view pair) {
    const int equals = FindText(pair, "=");
    // A pair without "=" is taken whole as its name.
    return TrimText(equals < 0 ? pair : pair.substr(0, static_cast<std::size_t>(equals) - 1));
}

bool HasCookieName(const TextList& pairs, std::string_view name) {
    for (const Text& pair : pairs) {
        if (CookieName(pair) == name) {
            return true;
        }
    }
    return false;
}

Text UniqueJoin(std::string_view text, std::string_view separator) {
    TextList kept;
    for (Text& piece : SplitText(text, separator)) {
        // Whole pieces must match exactly, so "a=1" and "a=2" both stay; the scan grows
        // quadratically with the number of pieces.
        if (!ListContains(kept, piece)) {
            kept.push_back(std::move(piece));
        }
    }
    Text joined;
    for (const Text& piece : kept) {
        joined.append(piece).append(separator);
    }
    joined.resize(joined.size() - std::min(joined.size(), separator.size()));
    return joined;
}

bool ListContains(const TextList& list, std::string_view item) {
    for (const Text& entry : list) {
        if (entry == item) {
            return true;
        }
    }
    return false;
}

}  // namespace web
