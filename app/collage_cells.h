#pragma once

// Where the layout put each member's cell, recorded as it draws them, so that a place on the
// canvas names the member whose face is there by the layout's own arithmetic.

#include <QPoint>
#include <QRect>
#include <optional>
#include <vector>

namespace app {

class CollageCells {
  public:
    void Clear() { cells_.clear(); }
    // The next member's cell, in member order.
    void Add(int x, int y, int width, int height) { cells_.emplace_back(x, y, width, height); }

    // The member (0-based) whose cell holds `at`; none for a place between or after the cells.
    std::optional<std::size_t> MemberAt(QPoint at) const;
    std::size_t Count() const { return cells_.size(); }
    QRect Cell(std::size_t member) const { return cells_[member]; }

  private:
    std::vector<QRect> cells_;
};

}  // namespace app
