#pragma once

#include "web/text.h"

namespace web {

// Every byte becomes %XX (upper-case hex); with `keepUnreserved`, ASCII letters, digits, '-'
// and '.' stay as they are; with `viaUtf8` the GBK text is converted to UTF-8 first.
Text PercentEncode(std::string_view text, bool keepUnreserved = false, bool viaUtf8 = false);

// %XX becomes one byte ('+' stays); a decoded zero byte is dropped. An escape always consumes
// the two bytes after '%'; when they are not both hex digits, or the text ends first, it adds
// nothing. With `fromUtf8`, the result is converted from UTF-8 to GBK.
Text UrlDecode(std::string_view text, bool fromUtf8 = false);

// The value of one hexadecimal digit in either case, or -1.
int HexValue(unsigned char c);

}  // namespace web
