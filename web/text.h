#pragma once

// Text is the program's narrow text: GBK (code page 936) bytes, no embedded zero byte.
// Positions are 1-based byte positions; a byte of 0x80 or more leads a two-byte character.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace web {

using Text = std::string;
using TextList = std::vector<Text>;
using Bytes = std::vector<std::uint8_t>;

// Search for `sub` from `start` (1-based; 1 or less means from the beginning). Gives the
// position of the first match that begins on a character boundary, or -1. An empty `sub` is
// found at 1 whenever some byte lies at or after `start`. Case folding touches ASCII only.
int FindText(std::string_view text, std::string_view sub, int start = 1, bool caseSensitive = true);
// Position of the last match on a character boundary, or -1; an empty `sub` is found at 1 in
// non-empty text, as the forward search reports it.
int FindTextReverse(std::string_view text, std::string_view sub, bool caseSensitive = true);
// The 0-based core of FindText for scans that already stand on a character boundary at
// `offset`: the first match of `sub` at a boundary from there, or npos. Does not walk the text
// before `offset`, so a scan over a page costs one pass. An empty `sub` matches at `offset`.
std::size_t FindFromBoundary(std::string_view text, std::string_view sub, std::size_t offset,
                             bool caseSensitive = true);

// Bytes from 1-based `position`, `length` long; empty for a position outside or a length <= 0.
Text SubText(std::string_view text, int position, int length);
Text LeftText(std::string_view text, int count);
Text RightText(std::string_view text, int count);

// Removes ASCII spaces and full-width spaces (A1 A1) from both ends.
Text TrimText(std::string_view text);
// Removes every ASCII and full-width space.
Text RemoveSpaces(std::string_view text);
Text ToUpperAscii(std::string_view text);
Text ToLowerAscii(std::string_view text);

// Pieces between separators; a trailing empty piece is dropped, separators match on
// character boundaries only. With `maxPieces` above 0 the last piece holds the rest of the
// text. An empty separator leaves the text whole.
TextList SplitText(std::string_view text, std::string_view separator, int maxPieces = 0);

// Replaces every occurrence (case-sensitive, on character boundaries).
Text ReplaceText(std::string_view text, std::string_view from, std::string_view to);

// Full-width GBK digits, signs and blanks count as ASCII; then leading blanks, an optional
// sign and the leading decimal digits; anything else reads as 0. Saturates at the 32-bit range.
int TextToInt(std::string_view text);

// The bytes of a body up to its first zero byte.
Text BytesToText(const Bytes& bytes);

}  // namespace web
