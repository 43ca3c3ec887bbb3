#include "app/collage_cells.h"

namespace app {

std::optional<std::size_t> CollageCells::MemberAt(QPoint at) const {
    // The later cell wins where cells overlap, as it was drawn over the earlier one.
    for (std::size_t i = cells_.size(); i-- > 0;) {
        if (cells_[i].contains(at)) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace app
