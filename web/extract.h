#pragma once

#include <stop_token>

#include "web/text.h"

namespace web {

// Written in a marker where a double quote is meant.
inline constexpr std::string_view QuotePlaceholder = "#\xD2\xFD\xBA\xC5";  // "#引号" in GBK

// The piece between the first start marker (from `startPosition`) and the next end marker
// after it, not trimmed; empty when either is missing. Case-insensitive unless asked.
Text ExtractBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                    int startPosition = 0, bool caseSensitive = false);

struct ExtractAllOptions {
    bool caseSensitive = false;
    int maxLength = 0;  // 0: no limit
    Text prefix;
    Text suffix;
    bool keepStartMarker = false;
    bool keepEndMarker = false;
    int startPosition = 0;
};

// Appends every trimmed piece between the markers to `items` (a private list when null),
// stopping at the first empty or too long piece; each scan after the first starts at the end
// marker just found. An empty start marker yields one piece at most. Gives 0 when nothing was
// appended, else the number of entries `items` holds afterwards. A stop, looked at every
// kPiecesBetweenStopChecks pieces, ends the scan early with what was appended so far.
inline constexpr int kPiecesBetweenStopChecks = 4096;
int ExtractAll(std::string_view text, std::string_view startMarker, std::string_view endMarker,
               TextList* items = nullptr, const ExtractAllOptions& options = {},
               std::stop_token stop = {});

}  // namespace web
