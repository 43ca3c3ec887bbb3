#include "picture/style/styled_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "picture/image_registry.h"
#include "tests/picture/test_pictures.h"

namespace picture {
namespace {

constexpr Rgb kRed{220, 20, 30};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kNavy{20, 30, 90};

Rgb PixelAt(const Canvas& canvas, int x, int y) {
    const std::uint8_t* p = canvas.Row(y) + std::size_t(x) * 3;
    return {p[2], p[1], p[0]};
}

// Within a JPEG step or two of the colour.
::testing::AssertionResult Near(Rgb actual, Rgb expected, int tolerance = 4) {
    if (std::abs(actual.red - expected.red) <= tolerance &&
        std::abs(actual.green - expected.green) <= tolerance &&
        std::abs(actual.blue - expected.blue) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "(" << int(actual.red) << "," << int(actual.green) << "," << int(actual.blue)
           << ") is not near (" << int(expected.red) << "," << int(expected.green) << ","
           << int(expected.blue) << ")";
}

// Pixels of the rectangle that are not the colour: ink drawn on it.
int CountInk(const Canvas& canvas, const PixelRect& r, Rgb background) {
    int ink = 0;
    for (int y = r.y; y < r.y + r.height; ++y) {
        for (int x = r.x; x < r.x + r.width; ++x) {
            ink += Near(PixelAt(canvas, x, y), background, 0) ? 0 : 1;
        }
    }
    return ink;
}

bool SameBytes(const Canvas& a, const Canvas& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) {
        return false;
    }
    for (int y = 0; y < a.Height(); ++y) {
        if (std::memcmp(a.Row(y), b.Row(y), std::size_t(a.Stride())) != 0) {
            return false;
        }
    }
    return true;
}

class StyledPictureTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        red_ = LoadImageBytes(testing::SolidJpeg(64, 64, {220, 20, 30}));
    }
    static void TearDownTestSuite() { UnloadImage(red_); }

    // Members named "成员 0", "成员 1", ... with the red avatar, except at the indices given.
    static std::vector<StyledMember> Members(int count, std::vector<int> missing = {}) {
        std::vector<StyledMember> members;
        for (int i = 0; i < count; ++i) {
            members.push_back({"成员 " + std::to_string(i) + " Member", red_});
        }
        for (int i : missing) {
            members[std::size_t(i)].imageId = 0;
        }
        return members;
    }

    struct Drawn {
        StyledLayout layout;
        Canvas canvas{1, 1};
        std::vector<int> rowsDone;
    };

    static Drawn Draw(const CollageStyle& style, const std::vector<StyledMember>& members,
                      int threads) {
        Drawn drawn;
        std::string refusal;
        drawn.layout = LayOutStyled(style, members, refusal);
        EXPECT_EQ(refusal, "");
        drawn.canvas = Canvas(drawn.layout.width, drawn.layout.height);
        DrawStyledPicture(drawn.canvas, drawn.layout, style, members, threads,
                          [&drawn](int endRow) { drawn.rowsDone.push_back(endRow); });
        return drawn;
    }

    static inline int red_ = 0;
};

struct DrawnCase {
    const char* name;
    FaceShape shape;
    MissingFace missing;
    bool names;
    bool title;
    Rgb background;
};

void PrintTo(const DrawnCase& c, std::ostream* os) {
    *os << c.name;
}

class StyledDrawnCaseTest : public StyledPictureTest,
                            public ::testing::WithParamInterface<DrawnCase> {};

// A face's centre shows its avatar (or the hole's fill), its corner the background when the
// shape is cut, the gaps and margins the background, and names and title are inked.
TEST_P(StyledDrawnCaseTest, DrawsEachPartWhereTheLayoutPutsIt) {
    ASSERT_NE(red_, 0);
    const DrawnCase& c = GetParam();
    CollageStyle style;
    style.faceSize = 60;
    style.perRow = 3;
    style.gap = 8;
    style.margin = 10;
    style.shape = c.shape;
    style.missing = c.missing;
    style.names = c.names;
    style.background = c.background;
    if (c.title) {
        style.title = "某某吧 · 7 位会员 · 2026年12月14日";
    }
    const std::vector<StyledMember> members = Members(7, {1, 5});
    const Drawn drawn = Draw(style, members, 2);
    const Canvas& canvas = drawn.canvas;

    EXPECT_TRUE(Near(PixelAt(canvas, 0, 0), c.background, 0));
    EXPECT_TRUE(Near(PixelAt(canvas, canvas.Width() - 1, canvas.Height() - 1), c.background, 0));
    for (const StyledFace& face : drawn.layout.faces) {
        SCOPED_TRACE("member " + std::to_string(face.member));
        const PixelRect& r = face.face;
        const int cx = r.x + r.width / 2;
        const bool hasAvatar = members[face.member].imageId != 0;
        const Rgb centre = PixelAt(canvas, cx, r.y + r.height / 2);
        if (hasAvatar) {
            EXPECT_TRUE(Near(centre, kRed));
        } else if (c.missing == MissingFace::White) {
            EXPECT_TRUE(Near(centre, kWhite, 0));
        } else {
            // The silhouette: a grey head on a lighter grey ground.
            const Rgb head = PixelAt(canvas, cx, r.y + r.height * 2 / 5);
            const Rgb ground = PixelAt(canvas, r.x + r.width / 8, r.y + r.height / 2);
            EXPECT_TRUE(head.red == head.green && head.green == head.blue);
            EXPECT_LT(head.red + 30, ground.red);
            EXPECT_GT(head.red, 100);
        }
        const Rgb corner = PixelAt(canvas, r.x, r.y);
        if (c.shape == FaceShape::Square) {
            EXPECT_FALSE(Near(corner, c.background, 0));
        } else {
            EXPECT_TRUE(Near(corner, c.background, 0));
            // Cut, but not beyond the shape: the middle of each side is the face's.
            EXPECT_FALSE(Near(PixelAt(canvas, r.x, r.y + r.height / 2), c.background, 0));
            EXPECT_FALSE(Near(PixelAt(canvas, cx, r.y + r.height - 1), c.background, 0));
        }
        // The gap right of the face.
        EXPECT_TRUE(Near(PixelAt(canvas, r.x + r.width + 1, r.y + 1), c.background, 0));
        if (c.names) {
            EXPECT_GT(CountInk(canvas, face.caption, c.background), 10);
        }
    }
    if (c.title) {
        EXPECT_GT(CountInk(canvas, drawn.layout.titleBand, c.background), 30);
    }
    ASSERT_FALSE(drawn.rowsDone.empty());
    EXPECT_TRUE(std::is_sorted(drawn.rowsDone.begin(), drawn.rowsDone.end()));
    EXPECT_EQ(drawn.rowsDone.back(), canvas.Height());
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, StyledDrawnCaseTest,
    ::testing::Values(
        DrawnCase{"Square", FaceShape::Square, MissingFace::White, false, false, kNavy},
        DrawnCase{"RoundedWithNames", FaceShape::Rounded, MissingFace::White, true, false, kNavy},
        DrawnCase{"CircleWithTitle", FaceShape::Circle, MissingFace::White, false, true, kNavy},
        DrawnCase{"CirclePlaceholders", FaceShape::Circle, MissingFace::Placeholder, true, true,
                  kWhite},
        DrawnCase{"SquarePlaceholdersOnWhite", FaceShape::Square, MissingFace::Placeholder, true,
                  true, Rgb{250, 240, 220}},
        DrawnCase{"RoundedLeaveOut", FaceShape::Rounded, MissingFace::LeaveOut, true, true, kNavy}),
    [](const auto& info) { return std::string(info.param.name); });

// The round edge blends the face into the background instead of stepping between them.
TEST_F(StyledPictureTest, RoundEdgesAreAntiAliased) {
    CollageStyle style;
    style.faceSize = 90;
    style.perRow = 1;
    style.shape = FaceShape::Circle;
    style.background = kNavy;
    const Drawn drawn = Draw(style, Members(1), 1);
    int between = 0;
    for (int y = 0; y < 90; ++y) {
        for (int x = 0; x < 90; ++x) {
            const Rgb p = PixelAt(drawn.canvas, x, y);
            between += p.red > kNavy.red + 20 && p.red + 20 < kRed.red ? 1 : 0;
        }
    }
    // About one pixel of the circumference in two is partly covered.
    EXPECT_GT(between, 100);
}

// Bands are drawn the same by any number of threads, tall rows split over several bands, and
// the writer hears of the rows in order.
TEST_F(StyledPictureTest, AnyNumberOfThreadsDrawsTheSameBytes) {
    ASSERT_NE(red_, 0);
    struct ThreadCase {
        int face, perRow, members;
    };
    // Small faces in many rows; faces taller than a band; faces too large for the quick scaler,
    // and a placeholder too large to be drawn once.
    for (const ThreadCase& t :
         {ThreadCase{30, 7, 60}, ThreadCase{700, 2, 3}, ThreadCase{2100, 2, 2}}) {
        SCOPED_TRACE(t.face);
        CollageStyle style;
        style.faceSize = t.face;
        style.perRow = t.perRow;
        style.gap = 3;
        style.margin = 5;
        style.names = true;
        style.title = "Threads";
        style.shape = FaceShape::Rounded;
        style.missing = MissingFace::Placeholder;
        style.background = Rgb{240, 200, 10};
        const std::vector<StyledMember> members = Members(t.members, {1});
        const Drawn one = Draw(style, members, 1);
        const Drawn four = Draw(style, members, 4);
        EXPECT_TRUE(SameBytes(one.canvas, four.canvas));
        EXPECT_TRUE(std::is_sorted(four.rowsDone.begin(), four.rowsDone.end()));
        EXPECT_EQ(four.rowsDone.back(), four.canvas.Height());
        EXPECT_GT(one.rowsDone.size(), 3u);
        const PixelRect& face = four.layout.faces.front().face;
        EXPECT_TRUE(
            Near(PixelAt(four.canvas, face.x + face.width / 2, face.y + face.height / 2), kRed));
        EXPECT_TRUE(Near(PixelAt(four.canvas, face.x, face.y), style.background, 0));
    }
}

// Pictures read as their faces are drawn and let go after give the same bytes as pictures
// registered beforehand: each acquired id is released on the same thread before the next is
// acquired, every face is asked for, and members without a picture get their placeholder.
TEST_F(StyledPictureTest, PicturesGivenWhileDrawingMatchRegisteredOnes) {
    const std::vector<std::uint8_t> green = testing::SolidJpeg(64, 64, {20, 160, 60});
    // Small faces in many rows, and faces taller than a band (acquired once a part).
    for (const int face : {30, 700}) {
        SCOPED_TRACE(face);
        CollageStyle style;
        style.faceSize = face;
        style.perRow = 3;
        style.gap = 4;
        style.names = true;
        style.title = "Read while drawn";
        style.shape = FaceShape::Circle;
        style.missing = MissingFace::Placeholder;
        const int count = face == 30 ? 20 : 4;
        const int registered = LoadImageBytes(green);
        ASSERT_NE(registered, 0);
        std::vector<StyledMember> members = Members(count, {2});
        for (StyledMember& member : members) {
            member.imageId = member.imageId != 0 ? registered : 0;
        }
        const Drawn expected = Draw(style, members, 4);
        UnloadImage(registered);

        // The same members with another registered picture each: the hook's pictures win.
        std::vector<StyledMember> unread = members;
        for (StyledMember& member : unread) {
            member.imageId = red_;
        }
        std::mutex mutex;
        std::vector<int> acquired(std::size_t(count), 0);
        int unpaired = 0;
        bool nested = false;
        thread_local int held = 0;
        FacePictures pictures;
        pictures.acquire = [&](std::size_t member) {
            const std::lock_guard lock(mutex);
            nested = nested || held != 0;
            ++acquired[member];
            ++unpaired;
            held = member == 2 ? 0 : LoadImageBytes(green);
            return held;
        };
        pictures.release = [&](std::size_t, int id) {
            const std::lock_guard lock(mutex);
            nested = nested || id != held;
            --unpaired;
            UnloadImage(id);
            held = 0;
        };
        Canvas canvas(expected.layout.width, expected.layout.height);
        DrawStyledPicture(canvas, expected.layout, style, unread, 4, {}, pictures);
        EXPECT_TRUE(SameBytes(canvas, expected.canvas));
        EXPECT_EQ(unpaired, 0);
        EXPECT_FALSE(nested);
        for (int i = 0; i < count; ++i) {
            EXPECT_GE(acquired[std::size_t(i)], face == 700 ? 2 : 1) << i;
        }
    }
}

// A refused layout draws nothing but the background, and still tells the writer every row is
// done, so it cannot wait forever.
// A wide avatar in four upright stripes, green | red | blue | green, and a tall one in four
// level stripes the same way.
class FaceFitTest : public ::testing::TestWithParam<FaceFit> {
  protected:
    static constexpr testing::Rgb kStripes[4] = {
        {0, 160, 0}, {220, 20, 30}, {20, 30, 200}, {0, 160, 0}};
    static void SetUpTestSuite() {
        wide_ = LoadImageBytes(
            testing::EncodeJpeg(240, 120, [](int x, int) { return kStripes[x / 60]; }));
        tall_ = LoadImageBytes(
            testing::EncodeJpeg(90, 180, [](int, int y) { return kStripes[y / 45]; }));
    }
    static void TearDownTestSuite() {
        UnloadImage(wide_);
        UnloadImage(tall_);
    }
    static inline int wide_ = 0;
    static inline int tall_ = 0;
};

Rgb Stripe(int i) {
    const testing::Rgb c = (i == 1   ? testing::Rgb{220, 20, 30}
                            : i == 2 ? testing::Rgb{20, 30, 200}
                                     : testing::Rgb{0, 160, 0});
    return {c.r, c.g, c.b};
}

// Cover fills the face with the middle half of the stripes; contain shows all four in the
// middle of the face with the background above and below (or beside); stretch squeezes all
// four over the whole face. Drawn in bands, the same bytes as drawn whole.
TEST_P(FaceFitTest, NonSquareAvatarsKeepTheirProportions) {
    const FaceFit fit = GetParam();
    const Rgb background{250, 240, 200};
    CollageStyle style;
    style.faceSize = 80;
    style.perRow = 2;
    style.gap = 8;
    style.margin = 8;
    style.background = background;
    style.fit = fit;
    const std::vector<StyledMember> members{{"wide", wide_}, {"tall", tall_}};
    std::string refusal;
    const StyledLayout layout = LayOutStyled(style, members, refusal);
    ASSERT_EQ(refusal, "");
    Canvas canvas(layout.width, layout.height);
    DrawStyledPicture(canvas, layout, style, members, 1);

    // Samples along the long side (a, across the face from 0 to 80) in the middle of the short
    // side, and across the short side at its middle.
    const PixelRect wide = layout.faces[0].face;
    const PixelRect tall = layout.faces[1].face;
    const auto alongWide = [&](int a, int b) { return PixelAt(canvas, wide.x + a, wide.y + b); };
    const auto alongTall = [&](int a, int b) { return PixelAt(canvas, tall.x + b, tall.y + a); };
    for (const auto& along :
         {std::function<Rgb(int, int)>(alongWide), std::function<Rgb(int, int)>(alongTall)}) {
        switch (fit) {
            case FaceFit::Cover:
                EXPECT_TRUE(Near(along(20, 40), Stripe(1), 12));
                EXPECT_TRUE(Near(along(60, 40), Stripe(2), 12));
                EXPECT_TRUE(Near(along(4, 40), Stripe(1), 12)) << "no green at the edge";
                EXPECT_TRUE(Near(along(76, 40), Stripe(2), 12)) << "no green at the edge";
                EXPECT_TRUE(Near(along(20, 1), Stripe(1), 12)) << "filled to the top";
                break;
            case FaceFit::Contain:
                EXPECT_TRUE(Near(along(10, 40), Stripe(0), 12));
                EXPECT_TRUE(Near(along(30, 40), Stripe(1), 12));
                EXPECT_TRUE(Near(along(50, 40), Stripe(2), 12));
                EXPECT_TRUE(Near(along(70, 40), Stripe(3), 12));
                EXPECT_TRUE(Near(along(40, 5), background, 0)) << "letterboxed";
                EXPECT_TRUE(Near(along(40, 75), background, 0)) << "letterboxed";
                break;
            case FaceFit::Stretch:
                EXPECT_TRUE(Near(along(10, 40), Stripe(0), 12));
                EXPECT_TRUE(Near(along(70, 40), Stripe(3), 12));
                EXPECT_TRUE(Near(along(10, 3), Stripe(0), 12));
                break;
        }
    }

    Canvas banded(layout.width, layout.height);
    std::vector<int> rows;
    DrawStyledPicture(banded, layout, style, members, 3);
    for (int y = 0; y < canvas.Height(); ++y) {
        ASSERT_EQ(std::memcmp(canvas.Row(y), banded.Row(y), std::size_t(canvas.Stride())), 0) << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Fits, FaceFitTest,
                         ::testing::Values(FaceFit::Cover, FaceFit::Contain, FaceFit::Stretch));

// A square avatar is drawn the same whatever the fit: the common case keeps its bytes.
TEST_F(StyledPictureTest, SquareAvatarsAreTheSameInEveryFit) {
    CollageStyle style;
    style.faceSize = 50;
    style.perRow = 3;
    style.shape = FaceShape::Rounded;
    const std::vector<StyledMember> members = Members(3);
    std::vector<Canvas> canvases;
    for (const FaceFit fit : {FaceFit::Stretch, FaceFit::Cover, FaceFit::Contain}) {
        style.fit = fit;
        canvases.push_back(Draw(style, members, 1).canvas);
    }
    EXPECT_TRUE(SameBytes(canvases[0], canvases[1]));
    EXPECT_TRUE(SameBytes(canvases[0], canvases[2]));
}

TEST_F(StyledPictureTest, AnEmptyLayoutStillFinishesEveryRow) {
    CollageStyle style;
    style.background = kNavy;
    Canvas canvas(7, 5);
    std::vector<int> rowsDone;
    DrawStyledPicture(canvas, StyledLayout{}, style, {}, 4,
                      [&rowsDone](int endRow) { rowsDone.push_back(endRow); });
    EXPECT_EQ(rowsDone, std::vector<int>{5});
    EXPECT_EQ(CountInk(canvas, {0, 0, 7, 5}, kNavy), 0);
}

}  // namespace
}  // namespace picture
