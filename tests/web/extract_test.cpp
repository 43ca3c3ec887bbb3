/*
 * Tests the text extractors. ExtractBetween returns the piece between a start and an end marker;
 * ExtractAll appends every such piece to a TextList and returns a count. Table cases for both run
 * as parameterised suites named by each case's name field, and they pin down empty markers, start
 * positions, case folding, the quote placeholder and double-byte text, where a marker must never
 * match on a trail byte. Two dense-page tests check that an 8 MiB page is read completely and that
 * a stop token ends a scan early.
 */
#include "web/extract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <stop_token>
#include <string>

namespace web {
namespace {

// Inside a marker, kQuote matches a double quote in the text, so "name=" + kQuote finds name=" in
// name="Tom".
const std::string kQuote(QuotePlaceholder);

struct BetweenCase {
    const char* name;
    std::string text;
    std::string startMarker;
    std::string endMarker;
    int startPosition;
    bool caseSensitive;
    std::string expected;
};

// Printing only the name keeps gtest's failure output short instead of dumping the struct.
void PrintTo(const BetweenCase& c, std::ostream* os) {
    *os << c.name;
}

class ExtractBetweenTest : public testing::TestWithParam<BetweenCase> {};

TEST_P(ExtractBetweenTest, TakesPieceBetweenMarkers) {
    const BetweenCase& c = GetParam();
    EXPECT_EQ(ExtractBetween(c.text, c.startMarker, c.endMarker, c.startPosition, c.caseSensitive),
              c.expected);
}

// The last argument names each test after its case's name field, so those names must stay unique
// identifiers. In StartPosition, searching "a1a2a" from 2 skips the first a, so the markers found
// are the second and third a, giving "2".
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractBetweenTest,
    testing::Values(BetweenCase{"Plain", "<b> x </b>", "<b>", "</b>", 0, false, " x "},
                    BetweenCase{"StartMissing", "abc", "<", ">", 0, false, ""},
                    BetweenCase{"EndMissingAfterStart", "x><abc", "<", ">", 0, false, ""},
                    BetweenCase{"SameMarker", "aXa", "a", "a", 0, false, "X"},
                    BetweenCase{"EndRightAfterStart", "<>", "<", ">", 0, false, ""},
                    BetweenCase{"PlaceholderInMarker", "name=\"Tom\" ", "name=" + kQuote, kQuote, 0,
                                false, "Tom"},
                    BetweenCase{"PlaceholderAlone", "x\"y\"", kQuote, kQuote, 0, false, "y"},
                    BetweenCase{"PlaceholderTwice", "a\"\"b\"\"", "a" + kQuote + kQuote,
                                kQuote + kQuote, 0, false, "b"},
                    // The empty start marker is found at 1 even from a later start position.
                    BetweenCase{"EmptyStartMarker", "ab<c", "", "<", 3, false, "ab"},
                    BetweenCase{"EmptyEndMarker", "abc", "a", "", 0, false, ""},
                    BetweenCase{"StartPosition", "a1a2a", "a", "a", 2, false, "2"},
                    BetweenCase{"StartPositionPastEnd", "a1a", "a", "a", 4, false, ""},
                    BetweenCase{"IgnoresCase", "xABCdY", "abc", "y", 0, false, "d"},
                    BetweenCase{"CaseSensitive", "xABCdY", "abc", "y", 0, true, ""},
                    // D6 61 is one character: its trail byte 'a' is no marker.
                    BetweenCase{"NotOnTrailByte",
                                "\xD6"
                                "a1a2a",
                                "a", "a", 0, false, "2"},
                    BetweenCase{"TrailByteNotFolded",
                                "\xD6"
                                "ax\xD6"
                                "Ay!",
                                "\xD6"
                                "A",
                                "!", 0, false, "y"},
                    BetweenCase{"TwoByteMarkers", "\xD6\xD0<\xCE\xC4>", "\xD6\xD0<", ">", 0, false,
                                "\xCE\xC4"}),
    [](const testing::TestParamInfo<BetweenCase>& info) { return info.param.name; });

// The third entry's USERNAME is found because matching ignores case by default; the two-byte name
// comes back byte for byte.
TEST(ExtractAllTest, CollectsUserNamesInPageOrder) {
    const std::string page =
        "<li><a username=\"alice\">1</a></li>\n<li><a username=\"\xD6\xD0\xCE\xC4\">2</a></li>\n"
        "<li><a USERNAME=\"bob\">3</a></li>";
    TextList names;
    EXPECT_EQ(ExtractAll(page, "username=\"", "\"", &names), 3);
    EXPECT_EQ(names, (TextList{"alice", "\xD6\xD0\xCE\xC4", "bob"}));
}

TEST(ExtractAllTest, EndMarkerServesAsNextStartMarker) {
    TextList items;
    // "a" is taken, then the single space between the second and third quote trims to empty.
    EXPECT_EQ(ExtractAll("\"a\" \"b\"", "\"", "\"", &items), 1);
    EXPECT_EQ(items, TextList{"a"});
}

// The result counts the whole list after appending, old entries included (2 + 1 = 3). It is 0 when
// nothing is found, even though the list still holds 3.
TEST(ExtractAllTest, ReturnsEntryCountOfTheWholeList) {
    TextList items{"x", "y"};
    EXPECT_EQ(ExtractAll("<a>", "<", ">", &items), 3);
    EXPECT_EQ(items, (TextList{"x", "y", "a"}));
    EXPECT_EQ(ExtractAll("none", "<", ">", &items), 0);
    EXPECT_EQ(items.size(), 3u);
    EXPECT_EQ(ExtractAll("<a><b>", "<", ">"), 2);  // a private list
}

// The worst page a forum can send: nothing but names, with no capital U anywhere for the
// case-insensitive search of `username="` to find.
std::string DenseNamePage(std::size_t names) {
    std::string page;
    // Each repetition is 12 bytes, so the reserve fits the whole page and the loop never
    // reallocates.
    page.reserve(names * 12);
    for (std::size_t i = 0; i < names; ++i) {
        page += "username=\"a\"";
    }
    return page;
}

TEST(ExtractAllTest, ReadsEveryNameOfAnEightMegabyteDensePage) {
    // (8 << 20) / 12 = 8388608 / 12 = 699050 names, or 8388600 bytes, just under 8 MiB.
    const std::size_t count = (8u << 20) / 12;
    TextList names;
    EXPECT_EQ(ExtractAll(DenseNamePage(count), "username=\"", "\"", &names),
              static_cast<int>(count));
    EXPECT_EQ(names.size(), count);
    EXPECT_EQ(std::count(names.begin(), names.end(), "a"), static_cast<std::ptrdiff_t>(count));
}

TEST(ExtractAllTest, AStopEndsTheScanWithinAFewThousandNames) {
    const std::string page = DenseNamePage(100000);
    std::stop_source stop;
    // Stopping before the call shows the token is only checked every kPiecesBetweenStopChecks
    // pieces. Up to that many names may still be appended after the existing entry, which must
    // stay first.
    stop.request_stop();
    TextList names{"kept"};
    ExtractAll(page, "username=\"", "\"", &names, {}, stop.get_token());
    EXPECT_EQ(names.front(), "kept");
    EXPECT_LE(names.size(), 1u + kPiecesBetweenStopChecks);
}

struct AllCase {
    const char* name;
    std::string text;
    std::string startMarker;
    std::string endMarker;
    // An empty initialiser gives the default options, under which matching ignores case and
    // markers are not kept in the pieces.
    ExtractAllOptions options;
    TextList expected;
};

void PrintTo(const AllCase& c, std::ostream* os) {
    *os << c.name;
}

class ExtractAllOptionsTest : public testing::TestWithParam<AllCase> {};

TEST_P(ExtractAllOptionsTest, AppendsExpectedEntries) {
    const AllCase& c = GetParam();
    TextList items;
    // items starts empty, so the returned whole-list count must equal the number of expected
    // entries.
    const int result = ExtractAll(c.text, c.startMarker, c.endMarker, &items, c.options);
    EXPECT_EQ(items, c.expected);
    EXPECT_EQ(result, static_cast<int>(c.expected.size()));
}

// Starts from default options and applies one setter, letting a case change a few fields inline;
// the captureless lambdas in the cases convert to this function pointer.
ExtractAllOptions With(void (*set)(ExtractAllOptions&)) {
    ExtractAllOptions options;
    set(options);
    return options;
}

// The scan stops at the first piece that is empty, blank after trimming or longer than maxLength,
// so later pieces such as <b> and <c> are never taken. A piece of exactly maxLength is kept, as
// "abc" with maxLength 3 shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractAllOptionsTest,
    testing::Values(
        AllCase{"TrimsPieces", "< x ><\xA1\xA1y\xA1\xA1>", "<", ">", {}, {"x", "y"}},
        AllCase{"StopsAtEmptyPiece", "<a><><b>", "<", ">", {}, {"a"}},
        AllCase{"StopsAtBlankPiece", "<a>< ><b>", "<", ">", {}, {"a"}},
        AllCase{"StopsAtTooLongPiece",
                "<ab><abcd><c>",
                "<",
                ">",
                With([](ExtractAllOptions& o) { o.maxLength = 3; }),
                {"ab"}},
        AllCase{"MaxLengthIsInclusive",
                "<abc>",
                "<",
                ">",
                With([](ExtractAllOptions& o) { o.maxLength = 3; }),
                {"abc"}},
        AllCase{"PrefixSuffixInsideMarkers",
                "<a>",
                "<",
                ">",
                With([](ExtractAllOptions& o) {
                    // The expected "<PaS>" shows the order of assembly: kept start marker, prefix,
                    // trimmed piece, suffix, kept end marker.
                    o.prefix = "P";
                    o.suffix = "S";
                    o.keepStartMarker = true;
                    o.keepEndMarker = true;
                }),
                {"<PaS>"}},
        AllCase{"StartPosition",
                "<a><b>",
                "<",
                ">",
                With([](ExtractAllOptions& o) { o.startPosition = 2; }),
                {"b"}},
        AllCase{"IgnoresCaseByDefault", "<B>x</b><b>y</B>", "<b>", "</B>", {}, {"x", "y"}},
        AllCase{"CaseSensitive",
                "<B>x</b><b>y</b>",
                "<b>",
                "</b>",
                With([](ExtractAllOptions& o) { o.caseSensitive = true; }),
                {"y"}},
        AllCase{"EndMarkerMissing", "<a", "<", ">", {}, {}},
        AllCase{"EmptyEndMarker", "<a>", "<", "", {}, {}},
        // With an empty start marker every pass would take the first piece again.
        AllCase{"EmptyStartMarkerTakesOnePiece", "a;b;c", "", ";", {}, {"a"}},
        // Markers are never matched on a trail byte ("\xD6<" is one character).
        AllCase{"NotOnTrailByte", "\xD6<x><y>", "<", ">", {}, {"y"}},
        // A start marker ending in a lone lead byte leaves the piece start inside a character.
        AllCase{"StartMarkerEndsInLeadByte",
                "\xD6\xD0"
                ">x>",
                "\xD6",
                ">",
                {},
                {"\xD0"}}),
    [](const testing::TestParamInfo<AllCase>& info) { return info.param.name; });

}  // namespace
}  // namespace web
