/*
 * Decides whether an address names a scheme other than http or https, and percent-escapes every
 * byte that may not stand in a request line. Both work on raw bytes without parsing the address
 * any further.
 */
#include "web/request_address.h"

#include <algorithm>

namespace web {
namespace {

bool IsSchemeByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

bool EqualsAsciiLower(std::string_view text, std::string_view lower) {
    return std::equal(text.begin(), text.end(), lower.begin(), lower.end(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

}  // namespace

bool HasForeignScheme(std::string_view url) {
    const auto end = url.find("://");
    if (end == std::string_view::npos || end == 0)
        return false;
    const std::string_view scheme = url.substr(0, end);
    if (!std::all_of(scheme.begin(), scheme.end(), IsSchemeByte))
        return false;
    return !EqualsAsciiLower(scheme, "http") && !EqualsAsciiLower(scheme, "https");
}

Text EscapeRequestBytes(std::string_view url) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    Text out;
    out.reserve(url.size());
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        // Space becomes "%20" and a GBK byte 0xD2 becomes "%D2"; '%' itself is kept, so existing
        // escapes pass through unchanged.
        if (byte <= 0x20 || byte >= 0x7F) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace web
