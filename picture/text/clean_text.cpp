#include <algorithm>

#include "picture/text/text_renderer.h"
#include "picture/text/utf8.h"

namespace picture {
namespace {

// Characters that would steer or break the line instead of being drawn: C0 and C1 controls,
// DEL, the line and paragraph separators, and the bidi marks, embeddings, overrides and
// isolates (a name must not reorder what follows it).
bool IsRemoved(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string CleanText(std::string_view utf8, std::size_t maxCodePoints) {
    std::string cleaned;
    cleaned.reserve(std::min(utf8.size(), maxCodePoints * 4));
    std::size_t kept = 0;
    for (std::size_t position = 0; position < utf8.size() && kept < maxCodePoints;) {
        const text::DecodedCharacter next = text::DecodeUtf8(utf8, position);
        position += next.length;
        if (IsRemoved(next.codePoint)) {
            continue;
        }
        text::AppendUtf8(cleaned, next.codePoint);
        ++kept;
    }
    return cleaned;
}

}  // namespace picture
