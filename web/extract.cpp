#include "web/extract.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace web {
namespace {

constexpr std::size_t kNotFound = std::string_view::npos;

// Whether a match of `marker` that starts on a character boundary also ends on one: the page's
// characters follow the marker's own bytes, so only a marker ending in a lone lead byte fails.
bool EndsOnBoundary(std::string_view marker) {
    std::size_t i = 0;
    while (i < marker.size()) {
        i += static_cast<unsigned char>(marker[i]) >= 0x80 ? 2 : 1;
    }
    return i == marker.size();
}

// 0-based search from `offset`, walking from the first byte only when `offset` might fall on a
// trail byte.
std::size_t FindFrom(std::string_view text, std::string_view sub, std::size_t offset,
                     bool onBoundary, bool caseSensitive) {
    if (onBoundary) {
        return FindFromBoundary(text, sub, offset, caseSensitive);
    }
    if (offset >= INT_MAX) {
        return kNotFound;
    }
    const int at = FindText(text, sub, static_cast<int>(offset) + 1, caseSensitive);
    return at < 0 ? kNotFound : static_cast<std::size_t>(at) - 1;
}

// How many start markers there are from `first` on. A page of nothing but names would otherwise
// grow the list step by step, moving every name again at each step: that costs more than the
// scan itself.
std::size_t CountMarkers(std::string_view text, std::string_view marker, std::size_t first,
                         bool caseSensitive) {
    std::size_t count = 0;
    for (std::size_t at = first; at != kNotFound;
         at = FindFromBoundary(text, marker, at + marker.size(), caseSensitive)) {
        ++count;
    }
    return count;
}

}  // namespace

Text ExtractBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                    int startPosition, bool caseSensitive) {
    const Text start = ReplaceText(startMarker, QuotePlaceholder, "\"");
    const Text end = ReplaceText(endMarker, QuotePlaceholder, "\"");
    const int p = FindText(text, start, startPosition, caseSensitive);
    if (p < 0) {
        return {};
    }
    const std::int64_t c = static_cast<std::int64_t>(p) + static_cast<std::int64_t>(start.size());
    if (c > INT_MAX) {
        return {};
    }
    const int e = FindText(text, end, static_cast<int>(c), caseSensitive);
    if (e < 0) {
        return {};
    }
    return SubText(text, static_cast<int>(c), e - static_cast<int>(c));
}

int ExtractAll(std::string_view text, std::string_view startMarker, std::string_view endMarker,
               TextList* items, const ExtractAllOptions& options, std::stop_token stop) {
    TextList privateItems;
    TextList& list = items != nullptr ? *items : privateItems;
    const bool caseSensitive = options.caseSensitive;

    // The first pass may start on any byte; later passes start at an end marker's position,
    // which is a character boundary, so no pass walks the page from its first byte again.
    const int first = FindText(text, startMarker, options.startPosition, caseSensitive);
    if (first < 0 || endMarker.empty()) {
        return 0;  // an empty end marker always leaves an empty piece
    }
    const bool pieceStartOnBoundary = EndsOnBoundary(startMarker);
    if (!startMarker.empty()) {
        // Growing at least twofold keeps a caller that appends page after page to one list
        // from moving the whole list at every call.
        const std::size_t needed =
            list.size() +
            CountMarkers(text, startMarker, static_cast<std::size_t>(first) - 1, caseSensitive);
        if (needed > list.capacity()) {
            list.reserve(std::max(needed, 2 * list.capacity()));
        }
    }
    bool appended = false;
    int untilStopCheck = kPiecesBetweenStopChecks;
    for (std::size_t p = static_cast<std::size_t>(first) - 1; p != kNotFound;
         p = FindFromBoundary(text, startMarker, p, caseSensitive)) {
        if (--untilStopCheck == 0) {
            if (stop.stop_requested()) {
                break;
            }
            untilStopCheck = kPiecesBetweenStopChecks;
        }
        const std::size_t c = p + startMarker.size();
        const std::size_t e = FindFrom(text, endMarker, c, pieceStartOnBoundary, caseSensitive);
        if (e == kNotFound) {
            break;
        }
        const Text piece = TrimText(text.substr(c, e - c));
        if (piece.empty() || (options.maxLength != 0 &&
                              static_cast<std::int64_t>(piece.size()) > options.maxLength)) {
            break;
        }
        Text entry;
        entry.reserve(startMarker.size() + options.prefix.size() + piece.size() +
                      options.suffix.size() + endMarker.size());
        if (options.keepStartMarker) {
            entry.append(startMarker);
        }
        entry.append(options.prefix).append(piece).append(options.suffix);
        if (options.keepEndMarker) {
            entry.append(endMarker);
        }
        list.push_back(std::move(entry));
        appended = true;
        // An empty start marker is found at position 1 from anywhere, so every later pass would
        // take the same piece again without end: it yields its first piece only.
        if (startMarker.empty()) {
            break;
        }
        p = e;
    }
    if (!appended) {
        return 0;
    }
    return list.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX
                                                           : static_cast<int>(list.size());
}

}  // namespace web
