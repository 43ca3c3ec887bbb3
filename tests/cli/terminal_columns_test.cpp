// Text measured as a terminal shows it, and shortened to a width in whole characters.

#include "cli/terminal_columns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace cli {
namespace {

TEST(TerminalColumnsTest, CountsWideCharactersTwiceAndMarksNotAtAll) {
    const struct {
        std::string text;
        int columns;
    } cases[] = {
        {"", 0},
        {"members 3/40", 12},
        {"\u6b63\u5728\u63d0\u53d6", 8},  // 正在提取: wide
        {"\uff08\uff11\uff09", 6},        // fullwidth brackets and digit
        {"u\u0308", 1},                   // u and a combining diaeresis
        {"\u00fc\u00e9", 2},              // Latin letters outside ASCII: narrow
        {"\u2026", 1},                    // the ellipsis
        {"\xF0\x9F\x98\x80", 2},          // an emoji: wide
        {std::string("\xE6\xAD", 2), 1},  // a character cut short
        {"a\xFF"
         "b",
         3},  // a byte that begins nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalColumns(c.text), c.columns) << c.text;
}

TEST(TerminalColumnsTest, ShortensWithAnEllipsisNeverInsideACharacter) {
    const std::string status = "\u6b63\u5728\u63d0\u53d6abc";  // 正在提取abc: 11 columns
    const struct {
        std::string text;
        int columns;
        std::string fitted;
    } cases[] = {
        {status, 11, status},
        {status, 20, status},
        {status, 10, "\u6b63\u5728\u63d0\u53d6a\u2026"},
        {status, 9, "\u6b63\u5728\u63d0\u53d6\u2026"},
        {status, 8, "\u6b63\u5728\u63d0\u2026"},  // a wide character does not half fit
        {status, 2, "\u2026"},
        {status, 1, "\u2026"},
        {status, 0, ""},
        {status, -3, ""},
        {"u\u0308u\u0308u\u0308", 2, "u\u0308\u2026"},  // a mark stays with its letter
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        const std::string fitted = FitTerminalColumns(c.text, c.columns);
        EXPECT_EQ(fitted, c.fitted) << c.text << " in " << c.columns;
        EXPECT_LE(TerminalColumns(fitted), std::max(c.columns, 0)) << c.text;
    }
}

}  // namespace
}  // namespace cli
