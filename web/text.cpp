#include "web/text.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>

namespace web {
namespace {

constexpr unsigned char kFullWidthRow = 0xA1;  // A1 A1 is the full-width space
constexpr unsigned char kFullWidthAsciiRow = 0xA3;

constexpr std::array<unsigned char, 256> MakeFoldTable() {
    std::array<unsigned char, 256> table{};
    for (int b = 0; b < 256; ++b) {
        table[b] = static_cast<unsigned char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b);
    }
    return table;
}
constexpr std::array<unsigned char, 256> kFold = MakeFoldTable();

constexpr std::array<unsigned char, 256> MakeUpperTable() {
    std::array<unsigned char, 256> table{};
    for (int b = 0; b < 256; ++b) {
        table[b] = static_cast<unsigned char>(b >= 'a' && b <= 'z' ? b - ('a' - 'A') : b);
    }
    return table;
}
constexpr std::array<unsigned char, 256> kUpper = MakeUpperTable();

const unsigned char* Raw(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

bool IsLead(unsigned char byte) {
    return byte >= 0x80;
}

// Whether `at` starts a character, given a character start `known` at or before it. A byte after
// an ASCII byte always starts one (an ASCII byte never leads), and a run of bytes of 0x80 or more
// pairs up from its first byte.
bool IsBoundary(const unsigned char* t, std::size_t known, std::size_t at) {
    std::size_t runStart = at;
    while (runStart > known && IsLead(t[runStart - 1])) {
        --runStart;
    }
    return (at - runStart) % 2 == 0;
}

// Position of the first `byte` in [from, end), or `end`.
std::size_t NextByte(const unsigned char* t, std::size_t from, std::size_t end,
                     unsigned char byte) {
    if (from >= end) {
        return end;
    }
    const void* hit = std::memchr(t + from, byte, end - from);
    return hit == nullptr ? end
                          : static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - t);
}

// Position of the first byte in [from, end) that is the lower-case ASCII letter `lower` in
// either case, or `end`. One pass for both cases: searching for each on its own would run to the
// end of the text for a case it never holds, at every call of a scan over a page.
std::size_t NextLetter(const unsigned char* t, std::size_t from, std::size_t end,
                       unsigned char lower) {
    for (std::size_t i = from; i < end; ++i) {
        if ((t[i] | 0x20) == lower) {  // 0x20 tells the two cases of a letter apart
            return i;
        }
    }
    return end;
}

// Length of the character at `i`: a lead byte takes its trail with it, except a lead byte
// that ends the text, which stands alone.
std::size_t CharLength(std::string_view text, std::size_t i) {
    return IsLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

bool IsBlankChar(std::string_view text, std::size_t i, std::size_t length) {
    const unsigned char* t = Raw(text);
    return (length == 1 && t[i] == ' ') ||
           (length == 2 && t[i] == kFullWidthRow && t[i + 1] == kFullWidthRow);
}

// Positions are ints: a text longer than INT_MAX is searched in its first INT_MAX bytes only.
std::string_view Positional(std::string_view text) {
    return text.substr(0, std::min<std::size_t>(text.size(), INT_MAX));
}

// Whether `m` bytes at `t` match `s`. Folding reaches ASCII characters only: a lead byte and the
// trail byte after it (which may look like a letter) are compared as they are.
bool MatchesAt(const unsigned char* t, const unsigned char* s, std::size_t m, bool caseSensitive) {
    if (caseSensitive) {
        return std::memcmp(t, s, m) == 0;
    }
    for (std::size_t k = 0; k < m; ++k) {
        if (IsLead(s[k])) {
            if (t[k] != s[k] || (k + 1 < m && t[k + 1] != s[k + 1])) {
                return false;
            }
            ++k;
        } else if (kFold[t[k]] != kFold[s[k]]) {
            return false;
        }
    }
    return true;
}

template <typename MapByte>
Text MapAsciiChars(std::string_view text, MapByte map) {
    Text out(text);
    for (std::size_t i = 0; i < out.size();) {
        const std::size_t length = CharLength(text, i);
        if (length == 1) {
            out[i] = static_cast<char>(map(static_cast<unsigned char>(out[i])));
        }
        i += length;
    }
    return out;
}

bool IsAsciiBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::size_t FindFromBoundary(std::string_view text, std::string_view sub, std::size_t offset,
                             bool caseSensitive) {
    const std::size_t n = text.size();
    const std::size_t m = sub.size();
    if (offset > n) {
        return std::string_view::npos;
    }
    if (m == 0) {
        return offset;
    }
    if (m > n || offset > n - m) {
        return std::string_view::npos;
    }
    const unsigned char* t = Raw(text);
    const unsigned char* s = Raw(sub);
    // Candidates for the first byte (in both cases when folding a letter) are each checked for a
    // character boundary by looking back no further than the previous candidate.
    const std::size_t end = n - m + 1;
    const unsigned char first = caseSensitive ? s[0] : kFold[s[0]];
    const bool eitherCase = kUpper[first] != first && !caseSensitive;
    const auto next = [&](std::size_t from) {
        return eitherCase ? NextLetter(t, from, end, first) : NextByte(t, from, end, first);
    };
    std::size_t known = offset;
    for (std::size_t candidate = next(offset); candidate < end; candidate = next(candidate + 1)) {
        const bool onBoundary = IsBoundary(t, known, candidate);
        if (onBoundary && MatchesAt(t + candidate, s, m, caseSensitive)) {
            return candidate;
        }
        // A candidate off the boundary is a trail byte, so the byte after it starts a character.
        known = onBoundary ? candidate : candidate + 1;
    }
    return std::string_view::npos;
}

int FindText(std::string_view text, std::string_view sub, int start, bool caseSensitive) {
    text = Positional(text);
    const std::size_t from = start <= 1 ? 0 : static_cast<std::size_t>(start) - 1;
    if (from >= text.size()) {
        return -1;
    }
    if (sub.empty()) {
        return 1;
    }
    // A start on a trail byte moves on to the next character.
    const std::size_t boundary = IsBoundary(Raw(text), 0, from) ? from : from + 1;
    const std::size_t at = FindFromBoundary(text, sub, boundary, caseSensitive);
    return at == std::string_view::npos ? -1 : static_cast<int>(at) + 1;
}

int FindTextReverse(std::string_view text, std::string_view sub, bool caseSensitive) {
    text = Positional(text);
    if (text.empty()) {
        return -1;
    }
    if (sub.empty()) {
        return 1;
    }
    int found = -1;
    for (std::size_t at = FindFromBoundary(text, sub, 0, caseSensitive);
         at != std::string_view::npos;
         at = FindFromBoundary(text, sub, at + CharLength(text, at), caseSensitive)) {
        found = static_cast<int>(at) + 1;
    }
    return found;
}

Text SubText(std::string_view text, int position, int length) {
    if (position < 1 || static_cast<std::size_t>(position) > text.size() || length <= 0) {
        return {};
    }
    return Text(
        text.substr(static_cast<std::size_t>(position) - 1, static_cast<std::size_t>(length)));
}

Text LeftText(std::string_view text, int count) {
    return count <= 0 ? Text() : Text(text.substr(0, static_cast<std::size_t>(count)));
}

Text RightText(std::string_view text, int count) {
    if (count <= 0) {
        return {};
    }
    const std::size_t keep = std::min(text.size(), static_cast<std::size_t>(count));
    return Text(text.substr(text.size() - keep));
}

Text TrimText(std::string_view text) {
    // One forward walk: the end of the last non-blank character is only known on a boundary.
    std::size_t first = std::string_view::npos;
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = CharLength(text, i);
        if (!IsBlankChar(text, i, length)) {
            if (first == std::string_view::npos) {
                first = i;
            }
            end = i + length;
        }
        i += length;
    }
    return first == std::string_view::npos ? Text() : Text(text.substr(first, end - first));
}

Text RemoveSpaces(std::string_view text) {
    Text out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = CharLength(text, i);
        if (!IsBlankChar(text, i, length)) {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

Text ToUpperAscii(std::string_view text) {
    return MapAsciiChars(text, [](unsigned char c) { return kUpper[c]; });
}

Text ToLowerAscii(std::string_view text) {
    return MapAsciiChars(text, [](unsigned char c) { return kFold[c]; });
}

TextList SplitText(std::string_view text, std::string_view separator, int maxPieces) {
    TextList pieces;
    if (text.empty()) {
        return pieces;
    }
    std::size_t pieceStart = 0;
    if (!separator.empty()) {
        while (maxPieces <= 0 || pieces.size() + 1 < static_cast<std::size_t>(maxPieces)) {
            const std::size_t at = FindFromBoundary(text, separator, pieceStart);
            if (at == std::string_view::npos) {
                break;
            }
            pieces.emplace_back(text.substr(pieceStart, at - pieceStart));
            pieceStart = at + separator.size();
        }
    }
    if (pieceStart < text.size()) {
        pieces.emplace_back(text.substr(pieceStart));
    }
    return pieces;
}

Text ReplaceText(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) {
        return Text(text);
    }
    Text out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t at = FindFromBoundary(text, from, 0); at != std::string_view::npos;
         at = FindFromBoundary(text, from, copied)) {
        out.append(text.substr(copied, at - copied)).append(to);
        copied = at + from.size();
    }
    out.append(text.substr(copied));
    return out;
}

int TextToInt(std::string_view text) {
    // Each character is read as its ASCII twin: a full-width character of row A3 (A3 B0 is the
    // full-width 0) stands for the ASCII byte 0x80 below its trail, A1 A1 for a space, and any
    // other two-byte character for no ASCII at all.
    const unsigned char* t = Raw(text);
    auto asciiAt = [&](std::size_t i, std::size_t length) -> unsigned char {
        if (length == 1) {
            return t[i];
        }
        if (t[i] == kFullWidthAsciiRow && t[i + 1] >= 0xA1 && t[i + 1] <= 0xFE) {
            return static_cast<unsigned char>(t[i + 1] - 0x80);
        }
        return IsBlankChar(text, i, length) ? ' ' : 0;
    };

    std::size_t i = 0;
    unsigned char c = 0;
    std::size_t length = 0;
    auto next = [&] {
        if (i >= text.size()) {
            return false;
        }
        length = CharLength(text, i);
        c = asciiAt(i, length);
        return true;
    };

    while (next() && IsAsciiBlank(c)) {
        i += length;
    }
    bool negative = false;
    if (i < text.size() && (c == '+' || c == '-')) {
        negative = c == '-';
        i += length;
    }
    std::int64_t value = 0;
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(INT_MIN) : INT_MAX;
    while (next() && c >= '0' && c <= '9') {
        value = std::min(limit, value * 10 + (c - '0'));
        i += length;
    }
    return static_cast<int>(negative ? -value : value);
}

Text BytesToText(const web::Bytes& bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return Text(bytes.begin(), end);
}

}  // namespace web
