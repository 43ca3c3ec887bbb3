#include "picture/grid/collage_layout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace picture {
namespace {

// Truncation toward zero. A value no int holds (NaN, infinite, too large) becomes INT_MIN, the
// "integer indefinite" of the x86 conversion the layout arithmetic was made on; a later write
// clamps it to 0, which is how K = 0 gives a height of 0 whatever the number of avatars.
int TruncateToInt(double value) {
    if (!(value > double(INT_MIN) - 1.0 && value < double(INT_MAX) + 1.0)) {
        return INT_MIN;
    }
    return int(value);
}

int SaturateToInt(std::int64_t value) {
    return int(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

int RowCount(std::size_t count, int perRow) {
    const double q = double(count) / double(perRow);
    const double truncated = double(TruncateToInt(q));
    const bool whole = std::fabs(truncated - double(float(q))) <= WholeTolerance;
    return whole ? TruncateToInt(q) : TruncateToInt(q + 1.0);
}

}  // namespace

void LayoutCollage(std::string_view perRowText, std::string_view sizeText,
                   const web::TextList& avatarIds, CollageView& view) {
    const int perRow = web::TextToInt(perRowText);
    const int size = web::TextToInt(sizeText);

    view.WriteWindowWidth(TruncateToInt(double(perRow) * double(size)));
    view.WriteCanvasWidth(view.ReadWindowWidth());

    const std::size_t count = avatarIds.size();
    const int height = TruncateToInt(double(RowCount(count, perRow)) * double(size));
    view.WriteWindowHeight(height);
    view.WriteCanvasHeight(height);

    // 64-bit positions: with a negative size, or cells wider than the canvas, they run on past
    // the int range; such cells lie off the canvas, and saturating keeps them there.
    std::int64_t x = 0;
    std::int64_t y = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double canvasWidth = double(view.ReadCanvasWidth());
        if (double(x) - (canvasWidth - double(size)) > WholeTolerance) {
            y += size;
            x = 0;
        }
        const int id = web::TextToInt(avatarIds[i]);
        if (!view.DrawImage(id, SaturateToInt(x), SaturateToInt(y), size, size)) {
            return;
        }
        x += size;
    }
}

}  // namespace picture
