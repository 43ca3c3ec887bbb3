#include "cli/terminal_columns.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace cli {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // "…", one column

int ColumnsOf(UChar32 c) {
    if (c < 0)
        return 1;  // a byte that begins no character is shown as one replacement
    const auto category = u_charType(c);
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR)
        return 0;
    const auto width = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

// Walks the characters of `utf8`: `visit(end, columns)` for each, with the byte just past it and
// its columns; stops when visit gives false.
template <typename Visit>
void ForEachCharacter(std::string_view utf8, Visit visit) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto length = static_cast<std::int32_t>(utf8.size());
    std::int32_t at = 0;
    while (at < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        if (!visit(std::size_t(at), ColumnsOf(c)))
            return;
    }
}

}  // namespace

int TerminalColumns(std::string_view utf8) {
    int used = 0;
    ForEachCharacter(utf8, [&used](std::size_t, int columns) {
        used += columns;
        return true;
    });
    return used;
}

std::string FitTerminalColumns(std::string_view utf8, int columns) {
    if (TerminalColumns(utf8) <= columns)
        return std::string(utf8);
    if (columns < 1)
        return {};
    // Room for the head, then the ellipsis's one column.
    const int room = columns - 1;
    int used = 0;
    std::size_t end = 0;
    ForEachCharacter(utf8, [&](std::size_t next, int width) {
        if (used + width > room)
            return false;
        used += width;
        end = next;
        return true;
    });
    return std::string(utf8.substr(0, end)) + std::string(kEllipsis);
}

}  // namespace cli
