/*
 * Checks the GBK-aware text helpers: searching, slicing, trimming, splitting, replacing, changing
 * case and reading numbers. Positions given to and returned by FindText, FindTextReverse and
 * SubText are 1-based, with -1 for no match, while FindFromBoundary works in 0-based offsets with
 * npos. A lead byte and its trail byte form one character, so a trail byte equal to an ASCII byte
 * is never matched, trimmed, split on or case-changed by itself. Most helpers are tested through
 * tables with a PrintTo each, so a failure names its input.
 */
#include "web/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

#include "tests/support/printable.h"

namespace web {
namespace {

// GBK bytes used below: D6 D0 is 中, A1 A1 the full-width space, A3 B0..B9 the full-width
// digits. A trail byte may equal an ASCII byte ("\xD6" "a" is one character).

struct FindCase {
    const char* text;
    const char* sub;
    // 1-based position to search from; values below 1 behave as 1.
    int start;
    bool caseSensitive;
    // 1-based position of the match, or -1 when there is none.
    int expected;
};

void PrintTo(const FindCase& c, std::ostream* os) {
    *os << mosaro_test::Quoted(c.sub) << " in " << mosaro_test::Quoted(c.text) << " from "
        << c.start << (c.caseSensitive ? "" : " ignoring case");
}

class FindTextTest : public testing::TestWithParam<FindCase> {};

TEST_P(FindTextTest, FindsFirstMatchOnCharacterBoundary) {
    const FindCase& c = GetParam();
    EXPECT_EQ(FindText(c.text, c.sub, c.start, c.caseSensitive), c.expected)
        << "text=" << c.text << " sub=" << c.sub << " start=" << c.start;
}

// Worked cases: "bc" in "abcabc" from 3 skips the match at 2 and finds 5; a start of 0 or -7 acts
// as 1; a start one past the end finds nothing; the empty sub-text is found only while the start
// lies within a non-empty text.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindTextTest,
    testing::Values(FindCase{"abcabc", "bc", 1, true, 2}, FindCase{"abcabc", "bc", 3, true, 5},
                    FindCase{"abcabc", "bc", 0, true, 2}, FindCase{"abcabc", "bc", -7, true, 2},
                    FindCase{"abc", "c", 3, true, 3}, FindCase{"abc", "c", 4, true, -1},
                    FindCase{"abc", "x", 1, true, -1}, FindCase{"ab", "abc", 1, true, -1},
                    // The empty sub-text is reported at 1, not at the start position.
                    FindCase{"abc", "", 3, true, 1}, FindCase{"abc", "", 4, true, -1},
                    FindCase{"", "", 1, true, -1}, FindCase{"", "a", 1, true, -1},
                    FindCase{"xABC", "abc", 1, false, 2}, FindCase{"xABC", "abc", 1, true, -1},
                    // Folding finds a letter's first occurrence in either case, in one pass.
                    FindCase{"-u-U", "U", 1, false, 2}, FindCase{"-U-u", "u", 1, false, 2},
                    FindCase{"-u-U", "U", 1, true, 4}, FindCase{"-@-`", "`", 1, false, 4},
                    FindCase{"\xD6u-U", "u", 1, false, 4},
                    // A trail byte never starts a match, even when it equals the sub-text.
                    FindCase{"\xD6"
                             "aa",
                             "a", 1, true, 3},
                    FindCase{"\xD6"
                             "a",
                             "a", 1, false, -1},
                    // A start on a trail byte moves on to the next character.
                    FindCase{"\xD6"
                             "aa",
                             "a", 2, true, 3},
                    FindCase{"\xD6\xD0\xD6\xD0", "\xD0\xD6", 1, true, -1},
                    FindCase{"x\xD6\xD0", "\xD6\xD0", 1, true, 2},
                    // Case folding leaves the bytes of two-byte characters as they are.
                    FindCase{"\xD6"
                             "ax\xD6"
                             "Ay",
                             "\xD6"
                             "A",
                             1, false, 4},
                    FindCase{"\xD6"
                             "ax\xD6"
                             "Ay",
                             "\xD6"
                             "a",
                             1, false, 1}));

// FindTextReverse returns the 1-based position of the last match on a character boundary, so
// "a:b:c" gives 4; ignoring case, "ab" in "ABab" gives 3, not 1.
TEST(FindTextReverseTest, FindsLastMatchOnCharacterBoundary) {
    EXPECT_EQ(FindTextReverse("a:b:c", ":"), 4);
    EXPECT_EQ(FindTextReverse("abc", ":"), -1);
    EXPECT_EQ(FindTextReverse("ABab", "ab", false), 3);
    EXPECT_EQ(FindTextReverse("a\xD6:", ":"), -1);  // D6 3A is one character
    // Of "\xD6aa" only the final a stands alone, so the last and only match is at 3.
    EXPECT_EQ(FindTextReverse("\xD6"
                              "aa",
                              "a"),
              3);
    EXPECT_EQ(FindTextReverse("", ":"), -1);
}

// Offsets are 0-based: from offset 1 the next "ab" in "abab" starts at 2, an empty sub-text
// matches at the offset itself, and an offset past the end gives npos.
TEST(FindFromBoundaryTest, SearchesFromTheGivenOffset) {
    EXPECT_EQ(FindFromBoundary("abab", "ab", 1), 2u);
    EXPECT_EQ(FindFromBoundary("abab", "", 3), 3u);
    EXPECT_EQ(FindFromBoundary("abab", "ab", 5), std::string_view::npos);
}

TEST(SubTextTest, TakesBytesAndClampsAtTheEnds) {
    // SubText takes a 1-based start and a byte count, so (2, 3) gives bcd; a count running past
    // the end stops at the last byte, a start of 0 or past the end or a count of 0 or less gives
    // nothing, and INT_MAX arguments still give these clamped results.
    EXPECT_EQ(SubText("abcdef", 2, 3), "bcd");
    EXPECT_EQ(SubText("abcdef", 6, 10), "f");
    EXPECT_EQ(SubText("abcdef", 0, 3), "");
    EXPECT_EQ(SubText("abcdef", 7, 1), "");
    EXPECT_EQ(SubText("abcdef", 2, 0), "");
    EXPECT_EQ(SubText("abcdef", 2, -1), "");
    EXPECT_EQ(SubText("abcdef", INT_MAX, INT_MAX), "");
    EXPECT_EQ(SubText("abcdef", 1, INT_MAX), "abcdef");
    // LeftText and RightText clamp the same way: a count above the length gives the whole text,
    // zero or negative gives nothing.
    EXPECT_EQ(LeftText("abc", 2), "ab");
    EXPECT_EQ(LeftText("abc", 9), "abc");
    EXPECT_EQ(LeftText("abc", 0), "");
    EXPECT_EQ(RightText("abc", 2), "bc");
    EXPECT_EQ(RightText("abc", 9), "abc");
    EXPECT_EQ(RightText("abc", -1), "");
}

struct TextCase {
    const char* input;
    const char* expected;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << mosaro_test::Quoted(c.input);
}

class TrimTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(TrimTextTest, RemovesAsciiAndFullWidthSpacesAtBothEnds) {
    EXPECT_EQ(TrimText(GetParam().input), GetParam().expected);
}

// Only the ASCII space and the full-width space A1 A1 are trimmed; tab, CR and LF stay, as do
// spaces inside the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrimTextTest,
    testing::Values(TextCase{"  a b  ", "a b"}, TextCase{"", ""}, TextCase{"   ", ""},
                    TextCase{"\xA1\xA1"
                             "a\xA1\xA1 ",
                             "a"},
                    TextCase{"\xA1\xA1\xA1\xA1", ""}, TextCase{"\t a \r\n", "\t a \r\n"},
                    // B0 A1 is a character; the full-width space after it goes.
                    TextCase{"\xB0\xA1\xA1\xA1", "\xB0\xA1"},
                    // The last A1 A1 pair is not a character here: B0 A1, then a lone A1.
                    TextCase{"\xB0\xA1\xA1", "\xB0\xA1\xA1"},
                    // 0x20 as a trail byte is part of its character.
                    TextCase{" \xD6 ", "\xD6 "}));

TEST(RemoveSpacesTest, RemovesEveryAsciiAndFullWidthSpace) {
    // Both space kinds go everywhere, not only at the ends, but a 0x20 that is D6's trail byte
    // stays.
    EXPECT_EQ(RemoveSpaces(" a\xA1\xA1 b ; c "), "ab;c");
    EXPECT_EQ(RemoveSpaces("\xD6 x"), "\xD6 x");
    EXPECT_EQ(RemoveSpaces(""), "");
}

TEST(CaseTest, ChangesAsciiLettersButNeverATrailByte) {
    // The a after D6 is its trail byte, so ToUpperAscii leaves it lowercase while the following c
    // changes; ToLowerAscii keeps the A after D6 in the same way.
    EXPECT_EQ(ToUpperAscii("ab\xD6"
                           "ac"),
              "AB\xD6"
              "aC");
    EXPECT_EQ(ToLowerAscii("AB\xD6"
                           "AC"),
              "ab\xD6"
              "Ac");
    // A lead byte at the very end with no trail byte is left as it is.
    EXPECT_EQ(ToLowerAscii("Q-1\xFF"), "q-1\xFF");
}

struct SplitCase {
    const char* text;
    const char* separator;
    // 0 means no limit; a positive count makes the last piece hold the rest of the text,
    // separators included.
    int maxPieces;
    TextList expected;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << mosaro_test::Quoted(c.text) << " by " << mosaro_test::Quoted(c.separator);
    if (c.maxPieces > 0)
        *os << " into at most " << c.maxPieces;
}

class SplitTextTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTextTest, YieldsPiecesBetweenSeparators) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(SplitText(c.text, c.separator, c.maxPieces), c.expected)
        << "text=" << c.text << " separator=" << c.separator;
}

// Only one final empty piece is dropped: "a;;" still yields an empty second piece and ";" yields
// one empty piece, while empty text yields none and an empty separator returns the text whole; a
// two-byte separator such as "; " splits the same way.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTextTest,
    testing::Values(SplitCase{"a;b;c", ";", 0, {"a", "b", "c"}},
                    SplitCase{"a;b;", ";", 0, {"a", "b"}},  // no trailing empty piece
                    SplitCase{";a", ";", 0, {"", "a"}}, SplitCase{"a;;b", ";", 0, {"a", "", "b"}},
                    SplitCase{"a;;", ";", 0, {"a", ""}}, SplitCase{";", ";", 0, {""}},
                    SplitCase{"", ";", 0, {}}, SplitCase{"abc", ";", 0, {"abc"}},
                    SplitCase{"x; y; x; ", "; ", 0, {"x", "y", "x"}},
                    SplitCase{"a;b;c", ";", 2, {"a", "b;c"}}, SplitCase{"abc", "", 0, {"abc"}},
                    // D6 3B is one character: its ';' is no separator.
                    SplitCase{"\xD6;x;y", ";", 0, {"\xD6;x", "y"}}));

TEST(ReplaceTextTest, ReplacesEveryOccurrenceOnCharacterBoundaries) {
    // Replacements run left to right without overlap, so "aa" in "aaa" is replaced once; matching
    // is case-sensitive, an empty search text changes nothing, and the # right after D6 is that
    // character's trail byte and stays.
    EXPECT_EQ(ReplaceText("a#b#", "#", "--"), "a--b--");
    EXPECT_EQ(ReplaceText("\xD6##", "#", "-"), "\xD6#-");
    EXPECT_EQ(ReplaceText("aaa", "aa", "b"), "ba");
    EXPECT_EQ(ReplaceText("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceText("A", "a", "x"), "A");
}

struct IntCase {
    const char* text;
    int expected;
};

void PrintTo(const IntCase& c, std::ostream* os) {
    *os << mosaro_test::Quoted(c.text);
}

class TextToIntTest : public testing::TestWithParam<IntCase> {};

TEST_P(TextToIntTest, ReadsLeadingNumber) {
    EXPECT_EQ(TextToInt(GetParam().text), GetParam().expected) << GetParam().text;
}

// TextToInt skips leading ASCII whitespace and full-width blanks, takes one sign, then digits of
// either width, and stops at the first other character; with no digits, as after a lone, doubled
// or space-separated sign, it gives 0, and values beyond int saturate at INT_MAX or INT_MIN.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextToIntTest,
    testing::Values(IntCase{"123", 123}, IntCase{"  -42x", -42}, IntCase{"+7", 7},
                    IntCase{"\t\r\n 5", 5}, IntCase{"12 3", 12}, IntCase{"abc", 0}, IntCase{"", 0},
                    IntCase{"-", 0}, IntCase{"- 5", 0}, IntCase{"+-5", 0}, IntCase{"007", 7},
                    IntCase{"\xA3\xB1\xA3\xB2", 12},  // full-width 12
                    IntCase{"\xA3\xAD\xA3\xB5", -5},  // full-width minus and 5
                    IntCase{"\xA3\xAB"
                            "8",
                            8},                // full-width plus
                    IntCase{"\xA1\xA1 9", 9},  // full-width blank
                    IntCase{"1\xA3\xB2"
                            "3",
                            123},  // mixed widths
                    IntCase{"\xD6\xD0"
                            "5",
                            0},  // another character first
                    IntCase{"2147483647", INT_MAX}, IntCase{"99999999999999999999", INT_MAX},
                    IntCase{"-2147483648", INT_MIN}, IntCase{"-99999999999", INT_MIN}));

TEST(BytesToTextTest, StopsAtTheFirstZeroByte) {
    // Bytes after the first zero are dropped; non-ASCII bytes pass through unchanged.
    EXPECT_EQ(BytesToText({'a', 'b', 0, 'c'}), "ab");
    EXPECT_EQ(BytesToText({0xD6, 0xD0}), "\xD6\xD0");
    EXPECT_EQ(BytesToText({}), "");
}

}  // namespace
}  // namespace web
