#include "web/url_coding.h"

#include <algorithm>

#include "web/code_page.h"

namespace web {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.';
}

}  // namespace

int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

Text PercentEncode(std::string_view text, bool keepUnreserved, bool viaUtf8) {
    Text converted;
    if (viaUtf8) {
        converted = GbkToUtf8(text);
        text = converted;
    }
    Text out;
    out.reserve(text.size() * 3);
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        if (keepUnreserved && IsUnreserved(c)) {
            out.push_back(byte);
        } else {
            const char escape[3] = {'%', kHexDigits[c >> 4], kHexDigits[c & 0x0F]};
            out.append(escape, sizeof escape);
        }
    }
    return out;
}

Text UrlDecode(std::string_view text, bool fromUtf8) {
    Text out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            ++i;
            continue;
        }
        // The escape consumes the two bytes after '%' whatever they are. One that is not two hex
        // digits, or is cut short by the end, adds nothing, like a decoded zero byte: no byte
        // is made up from a malformed escape.
        const std::size_t left = text.size() - i - 1;
        if (left >= 2) {
            const int high = HexValue(static_cast<unsigned char>(text[i + 1]));
            const int low = HexValue(static_cast<unsigned char>(text[i + 2]));
            if (high >= 0 && low >= 0 && (high | low) != 0) {
                out.push_back(static_cast<char>(high * 16 + low));
            }
        }
        i += 1 + std::min<std::size_t>(left, 2);
    }
    return fromUtf8 ? Utf8ToGbk(out) : out;
}

}  // namespace web
