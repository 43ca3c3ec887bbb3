#pragma once

// Conversions between GBK Text, UTF-16LE and UTF-8. Code pages are Windows numbers: 936 GBK,
// 65001 UTF-8, 0 the program's ANSI code page (936). Unmappable characters become '?', bytes
// invalid in the source become U+FFFD.

#include "web/text.h"

namespace web {

inline constexpr int kCodePageAnsi = 0;
inline constexpr int kCodePageGbk = 936;
inline constexpr int kCodePageUtf8 = 65001;

// UTF-16LE units of `text` with one closing zero unit; empty Text gives an empty buffer.
Bytes ToUtf16(std::string_view text, int codePage = kCodePageUtf8);
// The units up to the first zero unit, encoded into `codePage`.
Text FromUtf16(const Bytes& units, int codePage = kCodePageAnsi);
Text GbkToUtf8(std::string_view text);
Text Utf8ToGbk(std::string_view text);
// Exactly the buffer's bytes; no closing zero unit.
Bytes Utf8BytesToUtf16(const Bytes& utf8);
// A UTF-8 page body to GBK bytes, composing base + combining mark where a precomposed form exists.
Bytes Utf8BytesToGbk(const Bytes& utf8);

}  // namespace web
