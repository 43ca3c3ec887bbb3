#pragma once

#include <cstdint>
#include <string>

namespace picture {

// Why no picture can hold a styled layout, in numbers, so that a front end can word it in its
// own language; RefusalText words it in English.
struct StyledRefusal {
    enum class Why {
        None,
        FaceTooSmall,     // a face size below 1
        NegativeSpacing,  // a gap or margin below 0
        NegativeCounts,   // faces a row or a width below 0
        NarrowWidth,      // not one face of `face` fits `width` with `margin`; `most`: the least
                          // width that holds one
        WideMargins,      // `margin` leaves no room; `most`: the largest margin
        WideFace,         // a `face` with `margin` does not fit; `most`: the largest face
        WideRow,          // `perRow` faces are `width` wide; `most`: faces a row holds
        TallRow,          // one row is `height` tall
        TallPicture,      // `count` faces in `rows` rows of `perRow` are `height` tall; `most`:
                          // rows a picture holds, `mostFaces` the faces in them
    };
    Why why = Why::None;
    std::int64_t face = 0;
    std::int64_t margin = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t perRow = 0;
    std::int64_t rows = 0;
    std::int64_t count = 0;
    std::int64_t most = 0;
    std::int64_t mostFaces = 0;
    std::int64_t gap = -1;        // the largest gap that would fit, or -1
    std::int64_t wideFaces = -1;  // TallPicture: faces a picture at its widest holds, or -1

    explicit operator bool() const { return why != Why::None; }
};

// The refusal in English, one line saying what would fit; empty for None.
std::string RefusalText(const StyledRefusal& refusal);

}  // namespace picture
