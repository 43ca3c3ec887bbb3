#pragma once

// Reading an answer's header bytes: the lines as the transfer delivers them, then the block.

#include <string>
#include <string_view>

#include "web/text.h"

namespace web {

// What a request makes of one answer's header block.
struct ResponseHeaders {
    bool movedPermanently = false;  // the status between "HTTP/1.1 " and " Moved" is 301
    bool hasLocation = false;       // some line contains "Location:"
    Text location;                  // the value of the last such line
    Text receivedCookies;           // each Set-Cookie pair followed by "; "
    bool saysUtf8 = false;          // the block contains "charset=utf-8"
};

// Adds one delivered header line, with or without its line break, to `rawHeaders`: its
// trailing CR and LF bytes become one CR LF. A status line ("HTTP/...") starts the text over,
// as each answer of a redirect chain and each interim answer does; then gives true.
bool AddHeaderLine(std::string& rawHeaders, std::string_view line);

// The value of the first line named `name` (any case), blanks around it removed; empty when
// no line has that name.
std::string HeaderField(std::string_view rawHeaders, std::string_view name);

// Reads the raw header text: status line first, CR LF after each line.
ResponseHeaders ReadResponseHeaders(std::string_view rawHeaders);

}  // namespace web
