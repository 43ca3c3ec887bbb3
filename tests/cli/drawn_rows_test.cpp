// The rows a writer may read while the picture is still being drawn.
#include "cli/drawn_rows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

namespace cli {
namespace {

using namespace std::chrono_literals;

// Three to a row, 10 pixels square, four rows: a 40-row picture.
std::vector<picture::DrawCall> Grid() {
    std::vector<picture::DrawCall> cells;
    for (int i = 0; i < 12; ++i) {
        cells.push_back({i + 1, i % 3 * 10, i / 3 * 10, 10, 10});
    }
    return cells;
}

// Whether WaitFor(endRow) returns, within `patience`, without anything further being drawn. A
// row expected open is given long on a busy machine; one expected closed is given a moment.
bool Open(DrawnRows& rows, int endRow, std::chrono::milliseconds patience) {
    auto waited = std::async(std::launch::async, [&] { rows.WaitFor(endRow); });
    const bool open = waited.wait_for(patience) == std::future_status::ready;
    if (!open) {
        rows.AllDone();  // lets the waiting thread go
    }
    return open;
}

TEST(DrawnRowsTest, RowsOpenAboveTheFirstCellNotYetDrawnWhateverTheOrder) {
    const std::vector<picture::DrawCall> cells = Grid();
    DrawnRows rows(cells, 40);
    EXPECT_TRUE(Open(rows, 0, 10s));
    for (const std::size_t cell : {4, 1, 2, 3}) {  // the first cell is still being drawn
        rows.CellDone(cell);
    }
    EXPECT_FALSE(Open(rows, 1, 200ms));

    DrawnRows later(cells, 40);
    for (const std::size_t cell : {4, 1, 2, 0, 3}) {
        later.CellDone(cell);
    }
    // Cells 0-4 drawn, cell 5 (row two) not: the first row is whole, the second is not.
    EXPECT_TRUE(Open(later, 10, 10s));
    EXPECT_FALSE(Open(later, 11, 200ms));
}

// A layout that goes back up opens nothing before the end, however much is drawn.
TEST(DrawnRowsTest, CellsNotLaidOutTopDownOpenRowsOnlyWhenAllAreDone) {
    std::vector<picture::DrawCall> cells = Grid();
    std::swap(cells[0], cells[11]);
    DrawnRows rows(cells, 40);
    for (std::size_t cell = 0; cell + 1 < cells.size(); ++cell) {
        rows.CellDone(cell);
    }
    EXPECT_FALSE(Open(rows, 1, 200ms));

    DrawnRows all(cells, 40);
    all.AllDone();
    EXPECT_TRUE(Open(all, 40, 10s));
    EXPECT_TRUE(Open(all, 1000, 10s));  // past the end: the whole picture
}

}  // namespace
}  // namespace cli
