/*
 * Lays out the members of a styled group photo in a grid under an optional title band. With
 * LeaveOut, members without a registered avatar are dropped first; the rest are kept in order.
 * Measure then works out a Geometry in 64-bit, saturating arithmetic: the face, the caption, the
 * faces per row (as asked, fitted to a width, or searched for the most nearly square picture), the
 * title band and the overall size. It returns a StyledRefusal when the style is invalid or a side
 * would pass kMax. LayOutStyled turns an accepted Geometry into int rectangles for each face and
 * caption, and RefusalText words any refusal.
 */
#include "picture/style/styled_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "picture/grid/collage_layout.h"
#include "picture/image_registry.h"
#include "picture/style/title_fit.h"

namespace picture {
namespace {

using Pixels = std::int64_t;

// Every width and height is compared with this limit, and anything larger is refused.
constexpr Pixels kMax = kMaxExtent;

// Every size is worked out in 64 bits, and sums that could pass even that (a count of
// members times a face of INT_MAX) are capped: past kMax they are refused all the same.
constexpr Pixels kHuge = Pixels(1) << 62;

// Saturates rather than wrapping, so an oversized sum still compares above kMax. For example,
// kHuge plus kHuge overflows 64 bits and gives kHuge.
Pixels Add(Pixels a, Pixels b) {
    Pixels sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? kHuge : std::min(sum, kHuge);
}

// Saturates in the same way, so a huge member count times a large face gives kHuge instead of a
// wrapped, possibly small product.
Pixels Multiply(Pixels a, Pixels b) {
    Pixels product = 0;
    return __builtin_mul_overflow(a, b, &product) ? kHuge : std::min(product, kHuge);
}

std::string Number(Pixels n) {
    return std::to_string(n);
}

// "1 face", "2 faces".
std::string Counted(Pixels n, const char* thing) {
    return Number(n) + " " + thing + (n == 1 ? "" : "s");
}

// The type sizes: the names' in proportion to the face, legible at 40 pixels and not
// oversized at 200; the title's larger, but never so large that a narrow picture shows only
// a few characters of it.
int NamePixelSize(int face) {
    // For example, a face of 100 gives lround(14.29) = 14. A face of 40 gives 6, which is raised
    // to 11, and a face of 300 gives 43, which is capped at 28.
    return int(std::clamp<Pixels>(std::lround(face / 7.0), 11, 28));
}

int TitlePixelSize(int face, Pixels innerWidth) {
    const Pixels size = std::clamp<Pixels>(std::lround(face * 0.3), 14, 48);
    // The width cap can fall below the floor of 14. An inner width of 80 gives 80/8 = 10, and no
    // cap is ever below 6.
    return int(std::min(size, std::max<Pixels>(innerWidth / 8, 6)));
}

// Line heights asked of the renderer once per type size.
class LineHeights {
  public:
    int Of(int pixelSize) {
        // Only sizes 0..63 are cached, with -1 marking a size not yet asked. Any other size goes
        // to the renderer on every call.
        if (pixelSize < 0 || std::size_t(pixelSize) >= known_.size()) {
            return TextRenderer::Shared().LineHeight(pixelSize);
        }
        int& height = known_[std::size_t(pixelSize)];
        if (height < 0) {
            height = TextRenderer::Shared().LineHeight(pixelSize);
        }
        return height;
    }

  private:
    std::array<int, 64> known_ = MakeUnknown();
    static std::array<int, 64> MakeUnknown() {
        std::array<int, 64> unknown{};
        unknown.fill(-1);
        return unknown;
    }
};

// The sizes of a styled picture of `count` faces.
struct Geometry {
    Pixels face = 0;
    Pixels gap = 0;
    Pixels margin = 0;
    Pixels perRow = 1;
    Pixels rows = 0;
    Pixels width = 0;
    Pixels height = 0;
    int namePixelSize = 0;
    Pixels captionPad = 0;     // between the face and its name's line
    Pixels captionHeight = 0;  // the name's line
    Pixels cellHeight = 0;     // face, pad and name's line
    int titlePixelSize = 0;
    Pixels titleHeight = 0;  // the band's
    TitleFit title;          // the title set to the picture's width
};

bool HasTitle(const CollageStyle& style) {
    return style.title && !CleanText(*style.title, 1).empty();
}

Pixels WidthOf(const Geometry& g, Pixels perRow) {
    // Two margins, perRow faces and perRow-1 gaps. For example, margin 10, three faces of 100 and
    // gap 5 give 20 + 300 + 10 = 330.
    return Add(Add(2 * g.margin, Multiply(perRow, g.face)),
               Multiply(std::max<Pixels>(perRow - 1, 0), g.gap));
}

// The title's type size and band. A title too wide for one line shrinks down to the names' size,
// then takes two lines; `estimate` takes one line at the largest size instead of setting the
// text (for comparing the many widths a picture might have).
void SetTitle(const CollageStyle& style, Geometry& g, LineHeights& lines, bool estimate) {
    // The same Geometry is reused for each candidate per-row count, so a previous title must not
    // carry over.
    g.titlePixelSize = 0;
    g.titleHeight = 0;
    g.title = {};
    if (!HasTitle(style)) {
        return;
    }
    const Pixels innerWidth = g.width - 2 * g.margin;
    const int largest = TitlePixelSize(int(g.face), innerWidth);
    // An inner width above kMax means the picture will be refused anyway, so no text is set, and
    // the int cast below is never reached with such a width.
    if (estimate || innerWidth > kMax) {
        g.titlePixelSize = largest;
        g.titleHeight = lines.Of(largest) + largest / 2;
        return;
    }
    // The largest size can already be below the names' size when the width caps it, so the
    // smallest is never allowed above the largest.
    const int smallest = std::min(largest, NamePixelSize(int(g.face)));
    g.title = FitTitle(*style.title, largest, smallest,
                       int(std::max<Pixels>(innerWidth - largest / 2, 1)));
    g.titlePixelSize = g.title.pixelSize;
    // The band is at least one line tall even if no lines come back, plus half the type size as
    // padding.
    g.titleHeight =
        Pixels(std::max<std::size_t>(g.title.lines.size(), 1)) * lines.Of(g.titlePixelSize) +
        g.titlePixelSize / 2;
}

// Sets width, title and height for `perRow` faces a row.
void SetPerRow(const CollageStyle& style, Pixels count, Pixels perRow, Geometry& g,
               LineHeights& lines, bool estimate = false) {
    g.perRow = perRow;
    // A ceiling division: 25 faces at 10 a row give 3 rows, and 0 faces give 0 rows.
    g.rows = count == 0 ? 0 : (count - 1) / perRow + 1;
    g.width = WidthOf(g, perRow);
    SetTitle(style, g, lines, estimate);
    g.height = Add(Add(Add(2 * g.margin, g.titleHeight), Multiply(g.rows, g.cellHeight)),
                   Multiply(std::max<Pixels>(g.rows - 1, 0), g.gap));
}

// The most faces a row that fit `width`, or 0.
Pixels FacesFitting(const Geometry& g, Pixels width) {
    // One gap is added back because n faces need only n-1 gaps. With width 330, margin 10, face
    // 100 and gap 5, the room is 315, and 315/105 = 3 faces.
    const Pixels room = width - 2 * g.margin + g.gap;
    return room < g.face ? 0 : room / (g.face + g.gap);
}

// The most rows of faces a picture kMax tall holds, or 0.
Pixels RowsFitting(const Geometry& g) {
    // The same count for rows, using the cell height and the title band, within kMax.
    const Pixels room = kMax - 2 * g.margin - g.titleHeight + g.gap;
    return room < g.cellHeight ? 0 : room / (g.cellHeight + g.gap);
}

// The per-row count whose picture is nearest to a square, among those not wider than kMax.
Pixels NearSquarePerRow(const CollageStyle& style, Pixels count, Geometry g, LineHeights& lines) {
    // At least 1, so that a face too wide for any row still reaches the width refusal, and at most
    // the member count.
    const Pixels most = std::clamp<Pixels>(FacesFitting(g, kMax), 1, std::max<Pixels>(count, 1));
    Pixels best = 1;
    Pixels bestDifference = kHuge;
    for (Pixels perRow = 1; perRow <= most; ++perRow) {
        // Estimate mode avoids setting the title's text for every candidate. `g` is a copy, so the
        // caller's geometry is untouched.
        SetPerRow(style, count, perRow, g, lines, true);
        const Pixels difference = g.width > g.height ? g.width - g.height : g.height - g.width;
        // With <=, ties go to the larger count. For 4 faces of 100 with no spacing or title,
        // widths and heights are 100x400, 200x200, 300x200 and 400x100, so 2 per row wins.
        if (difference <= bestDifference) {
            best = perRow;
            bestDifference = difference;
        }
    }
    return best;
}

StyledRefusal WidthRefusal(const CollageStyle& style, const Geometry& g) {
    StyledRefusal refusal;
    refusal.face = g.face;
    refusal.margin = g.margin;
    const Pixels room = kMax - 2 * g.margin;
    // Checked from the most basic cause: first the margins alone, then one face, then the whole
    // row. (kMax-1)/2 leaves at least one pixel between the margins.
    if (room < 1) {
        refusal.why = StyledRefusal::Why::WideMargins;
        refusal.most = (kMax - 1) / 2;
        return refusal;
    }
    if (g.face > room) {
        refusal.why = StyledRefusal::Why::WideFace;
        refusal.most = room;
        return refusal;
    }
    refusal.why = StyledRefusal::Why::WideRow;
    refusal.perRow = g.perRow;
    refusal.width = g.width;
    refusal.most = FacesFitting(g, kMax);
    // A gap is suggested only when the per-row count was asked for explicitly and a gap exists to
    // shrink. If the faces alone overflow, no gap is offered.
    if (style.perRow > 0 && g.perRow > 1 && g.gap > 0) {
        const Pixels gapRoom = room - Multiply(g.perRow, g.face);
        if (gapRoom >= 0) {
            // For example, a room of 1000 with 4 faces of 200 leaves 200 for 3 gaps, so a gap of
            // 66.
            refusal.gap = gapRoom / (g.perRow - 1);
        }
    }
    return refusal;
}

StyledRefusal HeightRefusal(const CollageStyle& style, std::size_t count, const Geometry& g) {
    StyledRefusal refusal;
    const Pixels rows = RowsFitting(g);
    // Not even one row fits, so the height of a one-row picture is reported.
    if (rows < 1) {
        refusal.why = StyledRefusal::Why::TallRow;
        refusal.height = Add(Add(2 * g.margin, g.titleHeight), g.cellHeight);
        return refusal;
    }
    refusal.why = StyledRefusal::Why::TallPicture;
    refusal.count = Pixels(std::min<std::size_t>(count, std::size_t(INT64_MAX)));
    refusal.rows = g.rows;
    refusal.perRow = g.perRow;
    refusal.height = g.height;
    refusal.most = rows;
    refusal.mostFaces = Multiply(rows, g.perRow);
    // With an automatic count, the refusal also says how many faces rows as wide as kMax would
    // hold, but only when that is more than the chosen count.
    if (style.perRow == 0) {
        const Pixels wide = std::max<Pixels>(FacesFitting(g, kMax), 1);
        if (wide > g.perRow) {
            refusal.wideFaces = Multiply(rows, wide);
        }
    } else if (g.gap > 0 && g.rows > 1) {
        // With an explicit count, this is the largest gap that lets all the rows fit.
        const Pixels gapRoom = kMax - 2 * g.margin - g.titleHeight - Multiply(g.rows, g.cellHeight);
        if (gapRoom >= 0) {
            refusal.gap = gapRoom / (g.rows - 1);
        }
    }
    return refusal;
}

// Works out the sizes of `count` faces in the style: empty, or why no picture can hold them.
StyledRefusal Measure(const CollageStyle& style, std::size_t members, Geometry& g) {
    // The style's values are checked before any size is worked out, and the first bad one is
    // reported.
    if (style.faceSize < 1) {
        return {.why = StyledRefusal::Why::FaceTooSmall};
    }
    if (style.gap < 0 || style.margin < 0) {
        return {.why = StyledRefusal::Why::NegativeSpacing};
    }
    if (style.perRow < 0 || style.width < 0) {
        return {.why = StyledRefusal::Why::NegativeCounts};
    }
    // The count is capped so that it fits in Pixels.
    const Pixels count = Pixels(std::min<std::size_t>(members, std::size_t(kHuge)));
    g.face = style.faceSize;
    g.gap = style.gap;
    g.margin = style.margin;
    LineHeights lines;
    if (style.names) {
        g.namePixelSize = NamePixelSize(style.faceSize);
        // The padding is a quarter of the name's size but at least 2; a name size of 14 gives 3.
        g.captionPad = std::max(2, g.namePixelSize / 4);
        g.captionHeight = lines.Of(g.namePixelSize);
    }
    // Without names, the cell is just the face.
    g.cellHeight = g.face + g.captionPad + g.captionHeight;

    Pixels perRow = style.perRow;
    if (perRow == 0 && style.width > 0) {
        perRow = FacesFitting(g, style.width);
        if (perRow < 1) {
            return {.why = StyledRefusal::Why::NarrowWidth,
                    .face = g.face,
                    .margin = g.margin,
                    .width = style.width,
                    .most = 2 * g.margin + g.face};
        }
        // No more faces a row than there are members, and at least 1. A width fitting 9 faces with
        // 4 members gives 4.
        perRow = std::min(perRow, std::max<Pixels>(count, 1));
    } else if (perRow == 0) {
        perRow = NearSquarePerRow(style, count, g, lines);
    }
    // The final pass is not an estimate, so the title's text is actually fitted here.
    SetPerRow(style, count, perRow, g, lines);
    if (g.width > kMax) {
        return WidthRefusal(style, g);
    }
    if (g.height > kMax) {
        return HeightRefusal(style, members, g);
    }
    // Zero rows with no margin or title would give a height of 0, so both sides are at least 1.
    g.width = std::max<Pixels>(g.width, 1);
    g.height = std::max<Pixels>(g.height, 1);
    return {};
}

bool HasAvatar(const StyledMember& member) {
    // An id of 0 means no avatar, and an id counts only if it is registered.
    return member.imageId != 0 && FindImage(member.imageId) != nullptr;
}

}  // namespace

StyledLayout LayOutStyled(const CollageStyle& style, std::span<const StyledMember> members,
                          std::string& refusal) {
    StyledRefusal why;
    StyledLayout layout = LayOutStyled(style, members, why);
    refusal = RefusalText(why);
    return layout;
}

StyledLayout LayOutStyled(const CollageStyle& style, std::span<const StyledMember> members,
                          StyledRefusal& refusal) {
    std::vector<std::size_t> shown;
    shown.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        // Only LeaveOut drops members; under the other choices every member keeps a cell.
        if (style.missing != MissingFace::LeaveOut || HasAvatar(members[i])) {
            shown.push_back(i);
        }
    }
    Geometry g;
    refusal = Measure(style, shown.size(), g);
    // On any refusal the layout is returned empty.
    if (refusal) {
        return {};
    }

    // Every size below is within kMax, so ints hold them.
    StyledLayout layout;
    layout.width = int(g.width);
    layout.height = int(g.height);
    layout.perRow = int(g.perRow);
    layout.namePixelSize = g.namePixelSize;
    layout.titlePixelSize = g.titlePixelSize;
    TextRenderer& text = TextRenderer::Shared();
    if (g.titleHeight > 0) {
        const int innerWidth = int(g.width - 2 * g.margin);
        layout.titleBand = {int(g.margin), int(g.margin), innerWidth, int(g.titleHeight)};
        layout.titleLines = std::move(g.title.lines);
        layout.titleText = std::move(g.title.text);
        layout.titleCut = g.title.cut;
    }
    const Pixels gridTop = g.margin + g.titleHeight;
    // A last row that is not full stands in the middle when asked, by whole pixels.
    const Pixels lastRow = Pixels(shown.size()) / g.perRow;
    const Pixels lastRowCount = Pixels(shown.size()) % g.perRow;
    const Pixels lastRowShift = style.align == RowAlign::Centre && lastRowCount > 0
                                    ? (g.perRow - lastRowCount) * (g.face + g.gap) / 2
                                    : 0;
    layout.faces.reserve(shown.size());
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const Pixels column = Pixels(k) % g.perRow;
        const Pixels row = Pixels(k) / g.perRow;
        StyledFace face;
        face.member = shown[k];
        // Columns step by face+gap across the picture, and rows step by the cell height plus the
        // gap below the title band.
        face.face = {
            int(g.margin + (row == lastRow ? lastRowShift : 0) + column * (g.face + g.gap)),
            int(gridTop + row * (g.cellHeight + g.gap)), int(g.face), int(g.face)};
        if (style.names) {
            // The caption sits under the face after the padding, as wide as the face, and the name
            // is cut to that width.
            face.caption = {face.face.x, int(face.face.y + g.face + g.captionPad), int(g.face),
                            int(g.captionHeight)};
            face.captionText =
                text.FitToWidth(members[shown[k]].name, g.namePixelSize, int(g.face));
        }
        layout.faces.push_back(std::move(face));
    }
    return layout;
}

std::string StyledSizeRefusal(const CollageStyle& style, std::size_t count) {
    return RefusalText(MeasureStyled(style, count));
}

// Every member counts, as if all had avatars, since LeaveOut cannot be applied before the avatars
// are known.
StyledRefusal MeasureStyled(const CollageStyle& style, std::size_t count) {
    Geometry g;
    return Measure(style, count, g);
}

std::string RefusalText(const StyledRefusal& r) {
    using Why = StyledRefusal::Why;
    switch (r.why) {
        case Why::None:
            return {};
        case Why::FaceTooSmall:
            return "the face size must be at least 1 pixel";
        case Why::NegativeSpacing:
            return "the gap and the margin cannot be negative";
        case Why::NegativeCounts:
            return "the faces a row and the width cannot be negative";
        case Why::NarrowWidth:
            return "no face of " + Number(r.face) + " pixels fits a width of " + Number(r.width) +
                   " with margins of " + Number(r.margin) + ": the width must be at least " +
                   Number(r.most);
        case Why::WideMargins:
            return "margins of " + Number(r.margin) + " pixels leave no room within " +
                   Number(kMax) + " pixels: the margin may be at most " + Number(r.most);
        case Why::WideFace:
            return "a face of " + Number(r.face) + " pixels with margins of " + Number(r.margin) +
                   " does not fit within " + Number(kMax) + " pixels: the face may be at most " +
                   Number(r.most) + " pixels";
        case Why::WideRow:
            return "a row of " + Counted(r.perRow, "face") + " is " + Number(r.width) +
                   " pixels wide, more than " + Number(kMax) + ": a row holds at most " +
                   Counted(r.most, "face") +
                   (r.gap >= 0 ? ", or a gap of at most " + Number(r.gap) + " pixels" : "");
        case Why::TallRow:
            return "a picture of one row is " + Number(r.height) + " pixels tall, more than " +
                   Number(kMax) + ": the margin and face must be smaller";
        case Why::TallPicture:
            return Number(r.count) + " faces in " + Counted(r.rows, "row") + " of " +
                   Number(r.perRow) + " make a picture " + Number(r.height) +
                   " pixels tall, more than " + Number(kMax) + ": a picture holds at most " +
                   Counted(r.most, "row") + " (" + Counted(r.mostFaces, "face") + ")" +
                   (r.wideFaces >= 0 ? "; a picture " + Number(kMax) + " pixels wide holds " +
                                           Counted(r.wideFaces, "face")
                                     : "") +
                   (r.gap >= 0 ? ", or a gap of at most " + Number(r.gap) + " pixels" : "");
    }
    // Reached only for a reason that is none of the listed values.
    return {};
}

std::string ForumWithBa(std::string_view forumName) {
    constexpr std::string_view kBa = "吧";
    // A byte comparison on the UTF-8 text; the character is added only when the name does not
    // already end with it.
    return std::string(forumName) + (forumName.ends_with(kBa) ? "" : std::string(kBa));
}

std::string DefaultTitle(std::string_view forumName, std::size_t members,
                         std::chrono::year_month_day date) {
    // The month and day are written without padding, so March 5 comes out as "3月5日".
    return ForumWithBa(forumName) + " · " + std::to_string(members) + " 位会员 · " +
           std::to_string(int(date.year())) + "年" + std::to_string(unsigned(date.month())) +
           "月" + std::to_string(unsigned(date.day())) + "日";
}

}  // namespace picture
