#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace picture {

// A title set to a width: as large as it fits on one line, down to a floor size; at the floor,
// over two lines (broken after a space where one falls in the line's second half, a separator
// such as " ·" left at the break dropped); only then is the second line cut with "…".
struct TitleFit {
    int pixelSize = 0;
    std::vector<std::string> lines;  // one or two, UTF-8 as drawn; none for an empty title
    bool cut = false;                // the end of the title is not drawn
    std::string text;                // the lines joined as the title had them
};

// Sets `title` within `width` pixels at `largest` pixels, or smaller down to `smallest`.
TitleFit FitTitle(std::string_view title, int largest, int smallest, int width);

}  // namespace picture
