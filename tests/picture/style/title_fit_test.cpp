/*
 * Checks FitTitle, which takes a title, a largest and a floor pixel size and a width, and returns
 * the chosen pixel size, the lines to draw, the drawn text and whether it was cut. The
 * parameterised cases compute the room from the shared TextRenderer's own measurement of the
 * title, so each case lands where intended (kept at the largest size, shrunk, held at the floor,
 * wrapped to two lines or cut) from the font's real metrics rather than fixed numbers. Two further
 * tests pin where the default title breaks and what a title with nothing to draw yields.
 */
#include "picture/style/title_fit.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "picture/text/text_renderer.h"

namespace picture {
namespace {

// The size bounds passed to every FitTitle call here; the Size buckets compare the chosen pixel
// size against them.
constexpr int kLargest = 40;
constexpr int kFloor = 14;
// A cut title and its last line must both end with this single ellipsis character.
const std::string kEllipsis = "\u2026";

// The expected size: exactly kLargest, strictly between the two bounds, or exactly kFloor.
enum class Size { Largest, Shrunk, Floor };

struct TitleCase {
    const char* name;
    std::string title;
    std::function<int(TextRenderer&, const std::string&)> width;  // the room, from the text
    Size size;
    // The cases expect one or two lines; a two-line case also triggers the floor check at the end
    // of the test.
    std::size_t lines;
    bool cut;
};

void PrintTo(const TitleCase& c, std::ostream* os) {
    *os << c.name;
}

int At(TextRenderer& text, const std::string& title, int size) {
    return text.Measure(title, size);
}

const std::string kDefault = "动漫吧 · 20 位会员 · 2026年12月14日";
const std::string kCjk = "一二三四五六七八九十甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未申酉戌亥";

class TitleFitTest : public ::testing::TestWithParam<TitleCase> {};

// Whatever the room: every line fits, the size stays between the floor and the largest, what is
// drawn is the title itself unless it says it was cut, and then it shows "…".
TEST_P(TitleFitTest, ShrinksThenWrapsThenCuts) {
    const TitleCase& c = GetParam();
    TextRenderer& text = TextRenderer::Shared();
    // The room comes from the title itself, e.g. At(t, s, kLargest) * 3 / 4 is three quarters of
    // the width the title takes at 40 pixels.
    const int width = c.width(text, c.title);
    const TitleFit fit = FitTitle(c.title, kLargest, kFloor, width);
    switch (c.size) {
        case Size::Largest:
            EXPECT_EQ(fit.pixelSize, kLargest);
            break;
        case Size::Shrunk:
            EXPECT_LT(fit.pixelSize, kLargest);
            EXPECT_GT(fit.pixelSize, kFloor);
            break;
        case Size::Floor:
            EXPECT_EQ(fit.pixelSize, kFloor);
            break;
    }
    ASSERT_EQ(fit.lines.size(), c.lines);
    EXPECT_EQ(fit.cut, c.cut);
    for (const std::string& line : fit.lines) {
        // Every line, not just the first, has to fit the room at the chosen size.
        EXPECT_LE(text.Measure(line, fit.pixelSize), width) << line;
        EXPECT_FALSE(line.empty());
    }
    if (c.cut) {
        EXPECT_TRUE(fit.text.ends_with(kEllipsis)) << fit.text;
        EXPECT_TRUE(fit.lines.back().ends_with(kEllipsis));
    } else {
        EXPECT_EQ(fit.text, c.title);
        // Each line is a piece of the title, a separator at a break aside.
        for (const std::string& line : fit.lines) {
            // Lines are looked up as substrings of the title, so wrapping may drop characters at a
            // break but never add any.
            EXPECT_NE(c.title.find(line), std::string::npos) << line;
        }
    }
    if (c.lines == 2) {
        // Shrinking stopped at the floor only because one line could not hold it there.
        EXPECT_GT(text.Measure(c.title, kFloor), width);
    }
}

// FitsAtTheFloor gives exactly the width at 14, so one line at the floor; WrapsAtASeparator gives
// two thirds of it, too narrow for one line, so it wraps; CutOnlyPastTwoLines gives a third, which
// two lines are expected not to hold, so it must cut. The last case squeezes 100000 characters
// into a fixed 3000 pixels.
INSTANTIATE_TEST_SUITE_P(
    Rules, TitleFitTest,
    ::testing::Values(
        TitleCase{"FitsAsItIs", kDefault,
                  [](TextRenderer& t, const std::string& s) { return At(t, s, kLargest); },
                  Size::Largest, 1, false},
        TitleCase{"ShrinksALittle", kDefault,
                  [](TextRenderer& t, const std::string& s) { return At(t, s, kLargest) * 3 / 4; },
                  Size::Shrunk, 1, false},
        TitleCase{"FitsAtTheFloor", kDefault,
                  [](TextRenderer& t, const std::string& s) { return At(t, s, kFloor); },
                  Size::Floor, 1, false},
        TitleCase{"WrapsAtASeparator", kDefault,
                  [](TextRenderer& t, const std::string& s) { return At(t, s, kFloor) * 2 / 3; },
                  Size::Floor, 2, false},
        TitleCase{"WrapsBetweenChineseCharacters", kCjk,
                  [](TextRenderer& t, const std::string& s) { return At(t, s, kFloor) * 3 / 5; },
                  Size::Floor, 2, false},
        TitleCase{"CutOnlyPastTwoLines", kDefault,
                  [](TextRenderer& t, const std::string& s) { return At(t, s, kFloor) / 3; },
                  Size::Floor, 2, true},
        TitleCase{"AHugeTitleIsCut", std::string(100000, 'W'),
                  [](TextRenderer&, const std::string&) { return 3000; }, Size::Floor, 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TitleFit, TheDefaultTitleBreaksAfterASeparatorAndKeepsTheDate) {
    TextRenderer& text = TextRenderer::Shared();
    // Two thirds of the floor width forces a wrap; the first line must be the first two pieces
    // with the separator after them left off, and the second must keep the title's final piece.
    const TitleFit fit =
        FitTitle(kDefault, kLargest, kFloor, text.Measure(kDefault, kFloor) * 2 / 3);
    ASSERT_EQ(fit.lines.size(), 2u);
    EXPECT_EQ(fit.lines[0], "动漫吧 · 20 位会员");
    EXPECT_TRUE(fit.lines[1].ends_with("2026年12月14日")) << fit.lines[1];
}

TEST(TitleFit, NothingToDrawIsNoLine) {
    // Both titles must give no lines at all, not an empty line, and must not count as cut.
    for (const std::string title : {"", "\x01\u202E"}) {
        const TitleFit fit = FitTitle(title, kLargest, kFloor, 300);
        EXPECT_TRUE(fit.lines.empty()) << title;
        EXPECT_FALSE(fit.cut);
    }
}

}  // namespace
}  // namespace picture
