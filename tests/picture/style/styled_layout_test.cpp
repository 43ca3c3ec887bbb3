/*
 * Tests LayOutStyled and StyledSizeRefusal. A single 8 x 8 avatar, registered once for the suite,
 * backs every member list. A parametrised case recomputes each layout's sizes from the style and
 * checks them: margins, faces, gaps, captions and title band. Further tests cover wrapped and cut
 * titles, centring a short last row, refusals of oversized pictures and DefaultTitle's text.
 * Refusals are checked twice, once from the sizes alone through StyledSizeRefusal and once through
 * LayOutStyled's refusal string, and the two must match.
 */
#include "picture/style/styled_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "picture/grid/collage_layout.h"
#include "picture/image_registry.h"
#include "tests/picture/test_pictures.h"

namespace picture {
namespace {

using namespace std::chrono;

class StyledLayoutTest : public ::testing::Test {
  protected:
    // The avatar id is shared by every member that has a picture, while an id of 0 stands for no
    // avatar. Members relies on this having run.
    static void SetUpTestSuite() { avatar_ = LoadImageBytes(testing::SolidJpeg(8, 8, {9, 9, 9})); }
    static void TearDownTestSuite() { UnloadImage(avatar_); }

    // `count` members, those at the indices in `missing` without an avatar.
    static std::vector<StyledMember> Members(int count, std::vector<int> missing = {}) {
        // Members are named "member i". The indices in missing must be below count, since they are
        // used unchecked.
        std::vector<StyledMember> members;
        for (int i = 0; i < count; ++i) {
            members.push_back({"member " + std::to_string(i), avatar_});
        }
        for (int i : missing) {
            members[std::size_t(i)].imageId = 0;
        }
        return members;
    }

    static inline int avatar_ = 0;
};

struct LayoutCase {
    const char* name;
    CollageStyle style;
    int members;
    std::vector<int> missing;
    int perRow;  // expected; 0: it depends on the type's sizes
    int width;   // expected, when perRow is
    int height;  // expected; 0: it depends on the type's sizes
};

// PrintTo lets gtest show a case by its name rather than by its bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

CollageStyle Style(int face, int perRow, int gap, int margin) {
    CollageStyle style;
    style.faceSize = face;
    style.perRow = perRow;
    style.gap = gap;
    style.margin = margin;
    return style;
}

// With returns a changed copy of the style, for cases that need a field Style does not take.
CollageStyle With(CollageStyle style, auto change) {
    change(style);
    return style;
}

class StyledLayoutCaseTest : public StyledLayoutTest,
                             public ::testing::WithParamInterface<LayoutCase> {};

// The sizes add up: margins, faces, gaps, names and title, and each face sits in its row and
// column, the rows one pitch apart, its name right under it.
TEST_P(StyledLayoutCaseTest, AddsUpLikeTheGrid) {
    ASSERT_NE(avatar_, 0);
    const LayoutCase& c = GetParam();
    const std::vector<StyledMember> members = Members(c.members, c.missing);
    std::string refusal;
    const StyledLayout layout = LayOutStyled(c.style, members, refusal);
    ASSERT_EQ(refusal, "");
    EXPECT_EQ(StyledSizeRefusal(c.style, members.size()), "");
    // When a case's perRow is 0, the layout's own perRow is used, and the width is recomputed from
    // it as 2m + perRow * face + (perRow - 1) * gap.
    const int perRow = c.perRow != 0 ? c.perRow : layout.perRow;
    EXPECT_EQ(layout.perRow, perRow);
    const int face = c.style.faceSize;
    const int gap = c.style.gap;
    const int m = c.style.margin;
    EXPECT_EQ(layout.width, c.perRow != 0 ? c.width : 2 * m + perRow * face + (perRow - 1) * gap);

    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < members.size(); ++i) {
        // Only LeaveOut drops members without an avatar. Under other settings they keep their
        // place, as holes or placeholders.
        if (c.style.missing != MissingFace::LeaveOut || members[i].imageId != 0) {
            shown.push_back(i);
        }
    }
    ASSERT_EQ(layout.faces.size(), shown.size());

    TextRenderer& text = TextRenderer::Shared();
    int cellHeight = face;
    // The name size is face / 7, rounded and held to 11 through 28: faces of 70 and 40 both get
    // 11. cellHeight then runs from the top of the face to the bottom of its caption.
    if (c.style.names && !layout.faces.empty()) {
        EXPECT_EQ(layout.namePixelSize, std::clamp(int(std::lround(face / 7.0)), 11, 28));
        const StyledFace& first = layout.faces.front();
        // pad is the space between the bottom of a face and the top of its caption. It must be
        // more than 0 and at most the name size.
        const int pad = first.caption.y - (first.face.y + face);
        EXPECT_GT(pad, 0);
        EXPECT_LE(pad, layout.namePixelSize);
        cellHeight = first.caption.y + first.caption.height - first.face.y;
    }
    int gridTop = m;
    // A present, non-empty title gets a band inside the margins at the top, taller than one line,
    // with a size from 14 to 48. The grid starts below it. An empty title counts as none.
    if (c.style.title && !c.style.title->empty()) {
        EXPECT_EQ(layout.titleBand.x, m);
        EXPECT_EQ(layout.titleBand.y, m);
        EXPECT_EQ(layout.titleBand.width, layout.width - 2 * m);
        EXPECT_GT(layout.titleBand.height, text.LineHeight(layout.titlePixelSize));
        EXPECT_GE(layout.titlePixelSize, 14);
        EXPECT_LE(layout.titlePixelSize, 48);
        EXPECT_EQ(layout.titleText, *c.style.title);
        gridTop += layout.titleBand.height;
    } else {
        EXPECT_EQ(layout.titleBand, PixelRect{});
        EXPECT_EQ(layout.titleText, "");
    }
    // rows is rounded up. The height is the grid top, the rows, the gaps between rows and the
    // bottom margin. With nothing shown, rows is 0 and max keeps the gap term from going negative:
    // EveryMemberLeftOut gives 6 + 6 = 12.
    const int rows = (int(shown.size()) + perRow - 1) / perRow;
    EXPECT_EQ(layout.height, c.height != 0
                                 ? c.height
                                 : gridTop + rows * cellHeight + std::max(rows - 1, 0) * gap + m);

    for (std::size_t k = 0; k < layout.faces.size(); ++k) {
        const StyledFace& f = layout.faces[k];
        SCOPED_TRACE("face " + std::to_string(k));
        EXPECT_EQ(f.member, shown[k]);
        const int column = int(k) % perRow;
        const int row = int(k) / perRow;
        // Face k sits at column k % perRow and row k / perRow, one face plus one gap apart each
        // way. Its caption shares its x and is offset from the first caption by the same row
        // pitch.
        EXPECT_EQ(f.face, (PixelRect{m + column * (face + gap), gridTop + row * (cellHeight + gap),
                                     face, face}));
        if (c.style.names) {
            EXPECT_EQ(
                f.caption,
                (PixelRect{f.face.x, layout.faces.front().caption.y + row * (cellHeight + gap),
                           face, text.LineHeight(layout.namePixelSize)}));
            // The caption is the member's name fitted to the face width at the name size.
            EXPECT_EQ(f.captionText,
                      text.FitToWidth(members[f.member].name, layout.namePixelSize, face));
        } else {
            EXPECT_EQ(f.caption, PixelRect{});
            EXPECT_EQ(f.captionText, "");
        }
    }
}

// Worked sizes: GapAndMargin is 40 + 400 + 30 = 470 wide and, with 3 rows, 40 + 300 + 20 = 360
// tall. FewerMembers keeps six places: 6 + 300 + 25 = 331 by 3 + 50 + 3 = 56. RoundedHoles has 3
// rows of 40: 2 + 120 + 4 = 126 each way. LeftOut keeps 3 of 6, two rows of 40. EveryMemberLeftOut
// is 12 + 80 + 4 = 96 wide.
INSTANTIATE_TEST_SUITE_P(
    Layouts, StyledLayoutCaseTest,
    ::testing::Values(
        // The defaults draw the plain grid: 10 a row, faces touching, no margin.
        LayoutCase{"LikeThePlainGrid", CollageStyle{}, 23, {}, 10, 1000, 300},
        LayoutCase{"GapAndMargin", Style(100, 4, 10, 20), 10, {}, 4, 470, 360},
        LayoutCase{"FewerMembersThanARowKeepTheRowsWidth", Style(50, 6, 5, 3), 2, {}, 6, 331, 56},
        LayoutCase{"RoundedHolesStay",
                   With(Style(40, 3, 2, 1), [](auto& s) { s.shape = FaceShape::Rounded; }),
                   7,
                   {1, 4},
                   3,
                   126,
                   126},
        LayoutCase{"LeftOutMembersCloseUp",
                   With(Style(40, 2, 0, 0), [](auto& s) { s.missing = MissingFace::LeaveOut; }),
                   6,
                   {0, 3, 4},
                   2,
                   80,
                   80},
        LayoutCase{"EveryMemberLeftOut",
                   With(Style(40, 2, 4, 6), [](auto& s) { s.missing = MissingFace::LeaveOut; }),
                   2,
                   {0, 1},
                   2,
                   96,
                   12},
        // 12 faces of 50: 4 a row (200 x 150) and 3 a row (150 x 200) are equally near a
        // square; the wider wins.
        LayoutCase{"NearSquare", Style(50, 0, 0, 0), 12, {}, 4, 200, 150},
        LayoutCase{"NearSquareCountsTheGaps", Style(10, 0, 30, 0), 9, {}, 3, 90, 90},
        // (500 - 2 * 20 + 10) / 110: four faces fit.
        LayoutCase{"MostThatFitAWidth",
                   With(Style(100, 0, 10, 20), [](auto& s) { s.width = 500; }),
                   9,
                   {},
                   4,
                   470,
                   360},
        LayoutCase{"AWidthForMoreThanThereAre",
                   With(Style(100, 0, 10, 20), [](auto& s) { s.width = 5000; }),
                   3,
                   {},
                   3,
                   360,
                   140},
        LayoutCase{
            "Names", With(Style(70, 3, 6, 8), [](auto& s) { s.names = true; }), 8, {}, 3, 238, 0},
        LayoutCase{"NamesOnSmallFaces",
                   With(Style(40, 5, 0, 0), [](auto& s) { s.names = true; }),
                   12,
                   {},
                   5,
                   200,
                   0},
        LayoutCase{"Title",
                   With(Style(100, 3, 10, 12), [](auto& s) { s.title = "某某吧 · 7 位会员"; }),
                   7,
                   {},
                   3,
                   344,
                   0},
        LayoutCase{"EmptyTitleHasNoBand",
                   With(Style(100, 3, 10, 12), [](auto& s) { s.title = ""; }),
                   7,
                   {},
                   3,
                   344,
                   344},
        LayoutCase{"Poster",
                   With(Style(100, 0, 10, 10),
                        [](auto& s) {
                            // Poster gives 0 for perRow, width and height, so every expected size
                            // in it is derived by the test from the layout it gets.
                            s.names = true;
                            s.title = "Poster";
                            s.shape = FaceShape::Circle;
                            s.missing = MissingFace::Placeholder;
                        }),
                   30,
                   {2, 3},
                   0,
                   0,
                   0}),
    [](const auto& info) { return std::string(info.param.name); });

// The width inside the margins is 40, one face. The title drops below size 14, wraps to two lines
// that each measure at most 40, and is cut, so its text is shorter than the 300 characters given.
TEST_F(StyledLayoutTest, ANarrowPictureGetsASmallerTitleOnTwoLinesCutToItsWidth) {
    CollageStyle style = Style(40, 1, 0, 2);
    style.title = std::string(300, 'W');
    std::string refusal;
    const StyledLayout layout = LayOutStyled(style, Members(1), refusal);
    ASSERT_EQ(refusal, "");
    EXPECT_LT(layout.titlePixelSize, 14);
    ASSERT_EQ(layout.titleLines.size(), 2u);
    for (const std::string& line : layout.titleLines) {
        EXPECT_LE(TextRenderer::Shared().Measure(line, layout.titlePixelSize), 40);
    }
    EXPECT_TRUE(layout.titleCut);
    EXPECT_LT(layout.titleText.size(), 300u);
    // The band holds both lines, and the faces start below it.
    EXPECT_GE(layout.titleBand.height,
              2 * TextRenderer::Shared().LineHeight(layout.titlePixelSize));
    EXPECT_EQ(layout.faces.front().face.y, layout.titleBand.y + layout.titleBand.height);
}

// A title that needs two lines makes the band, and the picture, one line taller; the size check
// made before any download agrees with the layout.
TEST_F(StyledLayoutTest, AWrappedTitleIsCountedInThePicturesHeight) {
    // Three faces a row leave the title on one line. Two a row make the picture narrower, so it
    // wraps with its date on the second line and is not cut. The band is two lines plus half the
    // title size, and the faces start below the top margin of 10 and the band.
    CollageStyle style = Style(100, 3, 10, 10);
    style.names = true;
    style.title = "某某吧 · 400 位会员 · 2026年12月14日";
    std::string refusal;
    const StyledLayout oneLine = LayOutStyled(style, Members(6), refusal);
    style.perRow = 2;
    // refusal is kept across both calls and checked only once, after the second.
    const StyledLayout twoLines = LayOutStyled(style, Members(2), refusal);
    ASSERT_EQ(refusal, "");
    ASSERT_EQ(oneLine.titleLines.size(), 1u);
    ASSERT_EQ(twoLines.titleLines.size(), 2u);
    EXPECT_FALSE(twoLines.titleCut);
    EXPECT_TRUE(twoLines.titleLines[1].ends_with("2026年12月14日"));
    const int lineHeight = TextRenderer::Shared().LineHeight(twoLines.titlePixelSize);
    EXPECT_EQ(twoLines.titleBand.height, 2 * lineHeight + twoLines.titlePixelSize / 2);
    EXPECT_EQ(twoLines.faces.front().face.y, 10 + twoLines.titleBand.height);
}

// A last row that is not full stands in the middle when asked; full rows never move.
TEST_F(StyledLayoutTest, ALastRowNotFullIsCentredWhenAsked) {
    // Each of the four places in a row is 40 + 10 = 50 wide. A last row short of k faces moves
    // right by k * 50 / 2, and a full row does not move. In every case faces[4] is the first face
    // of the second row.
    struct AlignCase {
        int members;
        RowAlign align;
        int lastRowX;  // of the last row's first face
    };
    // Faces of 40 with gaps of 10 and margins of 5, four to a row: 40 + 10 = 50 a place.
    for (const AlignCase& c :
         {AlignCase{7, RowAlign::Centre, 5 + 50 / 2},
          AlignCase{6, RowAlign::Centre, 5 + 2 * 50 / 2},
          AlignCase{5, RowAlign::Centre, 5 + 3 * 50 / 2}, AlignCase{8, RowAlign::Centre, 5},
          AlignCase{5, RowAlign::Left, 5}}) {
        CollageStyle style = Style(40, 4, 10, 5);
        style.names = true;
        style.align = c.align;
        std::string refusal;
        const StyledLayout layout = LayOutStyled(style, Members(c.members), refusal);
        ASSERT_EQ(refusal, "");
        SCOPED_TRACE(std::to_string(c.members) + " members");
        EXPECT_EQ(layout.faces[4].face.x, c.lastRowX);
        EXPECT_EQ(layout.faces[4].caption.x, c.lastRowX);
        EXPECT_EQ(layout.faces[0].face.x, 5);
        EXPECT_EQ(layout.faces[3].face.x, 5 + 3 * 50);
        // Alignment never changes the width, which stays set by four faces a row.
        EXPECT_EQ(layout.width, 2 * 5 + 4 * 40 + 3 * 10);
    }
}

struct RefusalCase {
    const char* name;
    CollageStyle style;
    std::size_t members;
    std::vector<std::string> saying;  // what the refusal names
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class StyledRefusalTest : public StyledLayoutTest,
                          public ::testing::WithParamInterface<RefusalCase> {};

// Refused before anything is drawn, with what would fit; the same from the sizes alone.
TEST_P(StyledRefusalTest, SaysWhatFits) {
    const RefusalCase& c = GetParam();
    // Each phrase must appear in the refusal, which stays on one line.
    const std::string sizeRefusal = StyledSizeRefusal(c.style, c.members);
    for (const std::string& words : c.saying) {
        EXPECT_NE(sizeRefusal.find(words), std::string::npos) << sizeRefusal;
    }
    EXPECT_EQ(sizeRefusal.find('\n'), std::string::npos);
    // LayOutStyled is only tried for counts up to 100000, so no member list is built for 200000 or
    // SIZE_MAX. A refused layout has width 0 and no faces.
    if (c.members <= 100000) {
        std::string refusal;
        const StyledLayout layout = LayOutStyled(c.style, Members(int(c.members)), refusal);
        EXPECT_EQ(refusal, sizeRefusal);
        EXPECT_EQ(layout.width, 0);
        EXPECT_TRUE(layout.faces.empty());
    }
}

// TooWide: 300 faces of 100 with 299 gaps of 10 make 32990. TooTall: 10000 faces at 10 a row need
// 1000 rows, against a limit of 326. NearSquare: 326 rows of 326 hold 106276. NoFaceFitsTheWidth:
// 80 less two margins of 10 leaves 60, while a face of 100 needs at least 120.
INSTANTIATE_TEST_SUITE_P(
    Refusals, StyledRefusalTest,
    ::testing::Values(
        // (32627 + 10) / 110 = 296 faces; (32627 - 300 * 100) / 299 = 8 pixels of gap.
        RefusalCase{
            "TooWide",
            Style(100, 300, 10, 0),
            300,
            {"32990 pixels wide", "a row holds at most 296 faces", "gap of at most 8 pixels"}},
        RefusalCase{"TooTall", Style(100, 10, 0, 0), 10000, {"at most 326 rows (3260 faces)"}},
        RefusalCase{"NoFaceFitsTheWidth",
                    With(Style(100, 0, 0, 10), [](auto& s) { s.width = 80; }),
                    5,
                    {"no face of 100 pixels fits a width of 80", "at least 120"}},
        RefusalCase{"NearSquareOfTooMany",
                    Style(100, 0, 0, 0),
                    200000,
                    {"at most 326 rows (106276 faces)"}},
        RefusalCase{
            "HugeMargin", Style(100, 10, 0, INT_MAX), 1, {"the margin may be at most 16313"}},
        RefusalCase{"HugeGap",
                    Style(100, 10, INT_MAX, 0),
                    20,
                    {"a row holds at most 1 face,", "gap of at most 3514 pixels"}},
        RefusalCase{"HugeGapBetweenRows",
                    Style(100, 1, INT_MAX, 0),
                    2,
                    {"at most 1 row (1 face)", "gap of at most 32427 pixels"}},
        RefusalCase{"HugeFace",
                    Style(INT_MAX, 0, INT_MAX, INT_MAX),
                    SIZE_MAX,
                    {"the margin may be at most"}},
        RefusalCase{
            "HugeFaceAlone", Style(INT_MAX, 0, 0, 0), SIZE_MAX, {"the face may be at most 32627"}},
        RefusalCase{"HugeWidthAndCount",
                    With(Style(1, 0, INT_MAX, 0), [](auto& s) { s.width = INT_MAX; }),
                    SIZE_MAX,
                    {"at most"}},
        RefusalCase{"NoFace", Style(0, 10, 0, 0), 3, {"at least 1 pixel"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The forum gets 吧 appended unless it already ends with it, even when the name is only 吧. The
// month and day are written without leading zeros.
TEST(DefaultTitleTest, NamesTheForumTheMembersAndTheDateUnpadded) {
    EXPECT_EQ(DefaultTitle("某某", 400, 2026y / December / 14),
              "某某吧 · 400 位会员 · 2026年12月14日");
    EXPECT_EQ(DefaultTitle("rust", 1, 2027y / January / 5), "rust吧 · 1 位会员 · 2027年1月5日");
    // People type the forum with its 吧: it gets no second one.
    EXPECT_EQ(DefaultTitle("动漫吧", 20, 2026y / January / 2), "动漫吧 · 20 位会员 · 2026年1月2日");
    EXPECT_EQ(DefaultTitle("吧", 2, 2026y / January / 2), "吧 · 2 位会员 · 2026年1月2日");
}

}  // namespace
}  // namespace picture
