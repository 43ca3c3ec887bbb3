#pragma once

// How much of a terminal's line a UTF-8 text takes: East Asian wide and fullwidth characters
// take two columns, combining marks and format characters none, the rest one.

#include <string>
#include <string_view>

namespace cli {

int TerminalColumns(std::string_view utf8);

// `utf8` whole when it takes at most `columns` columns; else its longest head that, with "…"
// after it, takes at most that many, never cut inside a character. Empty when not even "…" fits.
std::string FitTerminalColumns(std::string_view utf8, int columns);

}  // namespace cli
