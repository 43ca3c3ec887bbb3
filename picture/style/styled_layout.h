#pragma once
#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "picture/style/styled_refusal.h"
#include "picture/text/text_renderer.h"

namespace picture {

enum class FaceShape { Square, Rounded, Circle };

// What a member without an avatar gets.
enum class MissingFace {
    White,        // a white cell, as the plain grid has
    Placeholder,  // a neutral silhouette in the face's place
    LeaveOut,     // no cell: the following faces close up
};

// How an avatar that is not square fills its square face.
enum class FaceFit {
    Stretch,  // scaled to the square, out of proportion
    Cover,    // scaled to fill the square, the overhang cut off round its centre
    Contain,  // scaled to fit inside the square, on the background
};

// Where a last row that is not full stands.
enum class RowAlign { Left, Centre };

// How a styled group photo looks. The defaults look like the plain grid: no names, no title,
// faces touching on white, square, white holes.
struct CollageStyle {
    int faceSize = 100;  // pixels a side
    int perRow = 10;     // faces a row; 0: automatic (see width)
    int width = 0;       // with perRow 0: the most faces a row that fit a picture this wide;
                         // 0: the near-square grid
    bool names = false;  // each member's name under the face
    std::optional<std::string> title;  // UTF-8, a band above the grid; none: no band
    int gap = 0;                       // pixels between faces
    int margin = 0;                    // pixels round the picture
    Rgb background{255, 255, 255};
    FaceShape shape = FaceShape::Square;
    MissingFace missing = MissingFace::White;
    FaceFit fit = FaceFit::Stretch;
    RowAlign align = RowAlign::Left;
};

// One member as the styled picture sees it.
struct StyledMember {
    std::string name;  // UTF-8
    int imageId = 0;   // the registered avatar; 0: none
};

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// One face laid out.
struct StyledFace {
    std::size_t member = 0;  // index into the members laid out
    PixelRect face;
    PixelRect caption;        // the name's line under the face; empty without names
    std::string captionText;  // the name as drawn, after cutting (UTF-8)
};

struct StyledLayout {
    int width = 0;
    int height = 0;
    int perRow = 0;
    PixelRect titleBand;                  // empty without a title
    std::vector<std::string> titleLines;  // as drawn: one, or two when it did not fit one
    std::string titleText;                // the lines as one text
    bool titleCut = false;                // the title's end is not drawn: no room for it
    int titlePixelSize = 0;
    int namePixelSize = 0;
    std::vector<StyledFace> faces;  // in member order; members left out have none
};

// Lays the members out in the style. On a layout no picture can hold (a side over kMaxExtent,
// or not one face fits the width asked for) gives an empty layout and a one-line `refusal` that
// says what would fit.
StyledLayout LayOutStyled(const CollageStyle& style, std::span<const StyledMember> members,
                          std::string& refusal);
// The same with the refusal in numbers, for a front end that words it itself.
StyledLayout LayOutStyled(const CollageStyle& style, std::span<const StyledMember> members,
                          StyledRefusal& refusal);

// The same check on sizes alone, for `count` members all with avatars, before anything is
// downloaded: empty when it fits, else the refusal LayOutStyled would give.
std::string StyledSizeRefusal(const CollageStyle& style, std::size_t count);
StyledRefusal MeasureStyled(const CollageStyle& style, std::size_t count);

// The forum's name as people say it: "动漫" and "动漫吧" are both "动漫吧".
std::string ForumWithBa(std::string_view forumName);

// The title a group photo gets unless told otherwise, e.g.
// "某某吧 · 400 位会员 · 2026年12月14日"; a forum named with its 吧 gets no second one.
std::string DefaultTitle(std::string_view forumName, std::size_t members,
                         std::chrono::year_month_day date);

}  // namespace picture
