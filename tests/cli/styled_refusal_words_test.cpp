// The terminal tool words a styled layout's refusal from its numbers, in its own language; in
// English it says what the picture library says, every kind of refusal and every advice alike.

#include "cli/styled_refusal_words.h"

#include <gtest/gtest.h>

#include <string>

#include "picture/style/styled_layout.h"

namespace cli {
namespace {

using picture::CollageStyle;
using Why = picture::StyledRefusal::Why;

CollageStyle Style(int face, int perRow, int gap = 0, int margin = 0, int width = 0) {
    CollageStyle style;
    style.faceSize = face;
    style.perRow = perRow;
    style.gap = gap;
    style.margin = margin;
    style.width = width;
    return style;
}

CollageStyle Named(CollageStyle style) {
    style.names = true;
    return style;
}

TEST(StyledRefusalWordsTest, EnglishIsThePictureLibrarysOwn) {
    struct Case {
        CollageStyle style;
        std::size_t members;
        Why why;
    };
    const Case cases[] = {
        {Style(0, 10), 4, Why::FaceTooSmall},
        {Style(100, 10, -1), 4, Why::NegativeSpacing},
        {Style(100, -1), 4, Why::NegativeCounts},
        {Style(100, 0, 0, 20, 100), 4, Why::NarrowWidth},
        {Style(100, 10, 0, 20000), 4, Why::WideMargins},
        {Style(30000, 1, 0, 3000), 4, Why::WideFace},
        {Style(100, 400), 400, Why::WideRow},
        {Style(1000, 10, 3000), 40, Why::WideRow},  // with the largest gap that fits
        {Named(Style(32000, 1, 0, 300)), 1, Why::TallRow},
        {Style(10000, 1), 5, Why::TallPicture},
        {Style(20000, 1), 5, Why::TallPicture},                 // "1 row (1 face)"
        {Style(1000, 2, 1000), 40, Why::TallPicture},           // with the largest gap that fits
        {Style(100, 0, 0, 0, 1000), 200000, Why::TallPicture},  // and what the widest holds
    };
    for (const Case& c : cases) {
        const picture::StyledRefusal refusal = picture::MeasureStyled(c.style, c.members);
        const std::string english = picture::StyledSizeRefusal(c.style, c.members);
        EXPECT_EQ(int(refusal.why), int(c.why)) << english;
        EXPECT_EQ(StyledRefusalWords(refusal), english);
    }
    EXPECT_EQ(StyledRefusalWords(picture::MeasureStyled(Style(100, 10), 4)), "");
}

}  // namespace
}  // namespace cli
