#include "cli/drawn_rows.h"

#include <algorithm>

namespace cli {
namespace {

// Whether no cell begins above the one before it.
bool TopDown(std::span<const picture::DrawCall> cells) {
    return std::ranges::is_sorted(cells, {}, &picture::DrawCall::y);
}

}  // namespace

DrawnRows::DrawnRows(std::span<const picture::DrawCall> cells, int height)
    : cells_(cells), height_(height), topDown_(TopDown(cells)), done_(cells.size()) {}

void DrawnRows::CellDone(std::size_t index) {
    std::lock_guard lock(mutex_);
    done_[index] = true;
    while (firstUndone_ < done_.size() && done_[firstUndone_]) {
        ++firstUndone_;
    }
    if (topDown_ && firstUndone_ < cells_.size()) {
        // Every cell still to come begins at or below this one.
        Open(std::max(cells_[firstUndone_].y, 0));
    }
}

void DrawnRows::AllDone() {
    std::lock_guard lock(mutex_);
    Open(height_);
}

void DrawnRows::WaitFor(int endRow) {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [&] { return open_ >= std::min(endRow, height_); });
}

void DrawnRows::Open(int endRow) {
    if (endRow > open_) {
        open_ = std::min(endRow, height_);
        opened_.notify_all();
    }
}

}  // namespace cli
