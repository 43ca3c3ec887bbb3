/*
 * Checks the two grid helpers that decide how cells get drawn. CellsApart must accept empty lists,
 * single cells and equal-sized cells laid out row by row with gaps. It must refuse overlaps,
 * repeats, mixed sizes, stepping back up a row, and positions whose far edge overflows int.
 * ForEachCell must call back once per index. When cells overlap, it must do so in order and only
 * on the calling thread.
 */
#include "picture/grid/cell_drawing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <ostream>
#include <set>
#include <thread>
#include <vector>

namespace picture {
namespace {

struct ApartCase {
    const char* name;
    std::vector<DrawCall> cells;
    bool apart;
};

void PrintTo(const ApartCase& c, std::ostream* os) {
    *os << c.name;
}

class CellsApartTest : public testing::TestWithParam<ApartCase> {};

TEST_P(CellsApartTest, TellsGridsFromOverlaps) {
    EXPECT_EQ(CellsApart(GetParam().cells), GetParam().apart);
}

// The case names read the four numbers after each id as x, y, width and height. In
// FarOffTheIntRange, 2147483600 + 100 = 2147483700 is past 2147483647, so the result must be false
// rather than hinge on an overflowed sum.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CellsApartTest,
    testing::Values(
        ApartCase{"None", {}, true}, ApartCase{"One", {{1, 0, 0, 10, 10}}, true},
        ApartCase{"GridOfTwoRows",
                  {{1, 0, 0, 10, 10}, {2, 10, 0, 10, 10}, {3, 0, 10, 10, 10}, {4, 10, 10, 10, 10}},
                  true},
        ApartCase{"GapsBetween", {{1, 0, 0, 10, 10}, {2, 25, 0, 10, 10}, {3, 0, 40, 10, 10}}, true},
        ApartCase{"OverlapInARow", {{1, 0, 0, 10, 10}, {2, 9, 0, 10, 10}}, false},
        ApartCase{"RowTooClose", {{1, 0, 0, 10, 10}, {2, 0, 9, 10, 10}}, false},
        ApartCase{"BackUpARow", {{1, 0, 10, 10, 10}, {2, 0, 0, 10, 10}}, false},
        ApartCase{"SamePlace", {{1, 0, 0, 10, 10}, {2, 0, 0, 10, 10}}, false},
        ApartCase{"SizesDiffer", {{1, 0, 0, 10, 10}, {2, 10, 0, 20, 20}}, false},
        ApartCase{"FarOffTheIntRange",
                  {{1, 2147483600, 0, 100, 100}, {2, 2147483647, 0, 100, 100}},
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ForEachCellTest, DrawsEveryCellOnceAndInOrderWhenCellsOverlap) {
    const std::vector<DrawCall> grid = {
        {1, 0, 0, 5, 5}, {2, 5, 0, 5, 5}, {3, 0, 5, 5, 5}, {4, 5, 5, 5, 5}};
    std::mutex mutex;
    std::multiset<std::size_t> drawn;
    // The callback can run on several threads here, so it locks before touching the shared
    // multiset. A multiset equal to {0,1,2,3} shows that no index was skipped or repeated.
    ForEachCell(grid, 4, [&](std::size_t i) {
        std::lock_guard lock(mutex);
        drawn.insert(i);
    });
    EXPECT_EQ(drawn, (std::multiset<std::size_t>{0, 1, 2, 3}));

    const std::vector<DrawCall> overlapping = {{1, 0, 0, 5, 5}, {2, 2, 0, 5, 5}, {3, 4, 0, 5, 5}};
    std::vector<std::size_t> order;
    std::set<std::thread::id> threads;
    // No lock is taken because overlapping cells are expected to run serially on this thread. The
    // thread-id set checks that, and the order vector checks that indices arrive as 0, 1, 2.
    ForEachCell(overlapping, 4, [&](std::size_t i) {
        order.push_back(i);
        threads.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(threads, std::set{std::this_thread::get_id()});
}

}  // namespace
}  // namespace picture
