#pragma once

// Short one-line forms of test texts for the PrintTo overloads of parameterised cases, so that a
// failing case (and its name in ctest -N) shows its text rather than a dump of the struct's bytes.

#include <cstdio>
#include <string>
#include <string_view>

namespace mosaro_test {

// The bytes as they are where printable ASCII; backslash, quote and every other byte escaped
// (\n, \r, \t or \xNN), so GBK text and line ends stay on one line.
inline std::string Escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte > 0x7E) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// Escaped and in double quotes, so an empty or blank text still shows.
inline std::string Quoted(std::string_view text) {
    return '"' + Escaped(text) + '"';
}

}  // namespace mosaro_test
