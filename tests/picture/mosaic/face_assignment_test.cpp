// Placing faces in cells: every face once, a cost near the least, copies kept apart.

#include "picture/mosaic/face_assignment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace picture::mosaic {
namespace {

// Features with the structure real ones have: a few broad colour directions (brightness, a
// tint, light above or below) plus a little noise in every part.
FeatureTable LikeRealFeatures(std::size_t count, std::mt19937& random) {
    std::normal_distribution<float> normal(0.0f, 1.0f);
    constexpr int kFactors = 5;
    static const auto directions = [] {
        std::mt19937 fixed(7);
        std::normal_distribution<float> n(0.0f, 1.0f);
        std::vector<std::array<float, kFeatureLength>> d(kFactors);
        for (auto& direction : d) {
            for (float& x : direction) {
                x = n(fixed);
            }
        }
        return d;
    }();
    FeatureTable table(count);
    for (std::size_t i = 0; i < count; ++i) {
        float weights[kFactors];
        for (float& w : weights) {
            w = normal(random) * 8.0f;
        }
        for (int f = 0; f < kFeatureLength; ++f) {
            float value = 50.0f + 2.0f * normal(random);
            for (int k = 0; k < kFactors; ++k) {
                value += weights[k] * directions[std::size_t(k)][std::size_t(f)];
            }
            table.At(i)[f] = value;
        }
    }
    return table;
}

TEST(FaceAssignment, EveryFaceOnceWhateverTheSizes) {
    std::mt19937 random(11);
    // Both sides of the exact solver's limit, with and without cells left over.
    for (const auto& [faces, spare] : {std::pair<std::size_t, std::size_t>{1, 0},
                                       {2, 1},
                                       {7, 0},
                                       {60, 9},
                                       {kExactCells, 0},
                                       {kExactCells + 1, 0},
                                       {997, 40},
                                       {3000, 0}}) {
        const FeatureTable faceTable = LikeRealFeatures(faces, random);
        const FeatureTable cellTable = LikeRealFeatures(faces + spare, random);
        const Placement placement = AssignFaces(faceTable, cellTable);
        ASSERT_EQ(placement.size(), faces + spare);
        EXPECT_TRUE(IsPlacementOfAll(placement, faces)) << faces << " faces, " << spare << " spare";
    }
}

TEST(FaceAssignment, ExactSolverFindsTheLeastOfAllOrders) {
    std::mt19937 random(3);
    const FeatureTable faces = LikeRealFeatures(6, random);
    const FeatureTable cells = LikeRealFeatures(7, random);
    // Every way of putting 6 faces in 7 cells: permutations of the faces and one empty cell.
    std::vector<int> order = {-1, 0, 1, 2, 3, 4, 5};
    double least = 1e300;
    do {
        least = std::min(least, PlacementCost(faces, cells, Placement(order)));
    } while (std::next_permutation(order.begin(), order.end()));
    const Placement exact = AssignExactly(faces, cells);
    EXPECT_TRUE(IsPlacementOfAll(exact, 6));
    EXPECT_NEAR(PlacementCost(faces, cells, exact), least, least * 1e-6);
}

// The exchanges' cost against the exact least, on sets the exact solver takes quickly. These
// features are harder than avatars' (bench/picture/mosaic_assignment gives about 2% there); a
// start or an exchange gone wrong costs several times this bound.
TEST(FaceAssignment, ExchangesComeNearTheExactCost) {
    std::mt19937 random(5);
    for (const std::size_t count : {50u, 200u, 500u}) {
        const FeatureTable faces = LikeRealFeatures(count, random);
        const FeatureTable cells = LikeRealFeatures(count, random);
        const double exact = PlacementCost(faces, cells, AssignExactly(faces, cells));
        const Placement near = AssignByExchanges(faces, cells);
        ASSERT_TRUE(IsPlacementOfAll(near, count));
        const double gap = PlacementCost(faces, cells, near) / exact - 1;
        RecordProperty("gap_" + std::to_string(count), std::to_string(gap));
        EXPECT_GE(gap, -1e-9);
        EXPECT_LT(gap, 0.10) << count << " faces";
    }
}

TEST(FaceAssignment, CopiesKeepTheirDistance) {
    std::mt19937 random(9);
    struct Case {
        int sources, copies, columns, distance;
    };
    for (const Case& c : {Case{60, 4, 20, 3}, Case{100, 9, 30, 2}, Case{25, 2, 10, 4}}) {
        // Copies of one picture have equal features, so left to the cost alone they would sit
        // side by side wherever the target suits them.
        const FeatureTable sources = LikeRealFeatures(std::size_t(c.sources), random);
        FeatureTable faces(std::size_t(c.sources * c.copies));
        RepeatRule rule;
        for (int s = 0; s < c.sources; ++s) {
            for (int k = 0; k < c.copies; ++k) {
                std::copy_n(sources.At(std::size_t(s)), kFeatureLength,
                            faces.At(std::size_t(s * c.copies + k)));
                rule.source.push_back(s);
            }
        }
        rule.columns = c.columns;
        rule.distance = c.distance;
        const std::size_t cellCount = faces.Count();
        // A smooth target: neighbouring cells alike.
        FeatureTable cells(cellCount);
        for (std::size_t cell = 0; cell < cellCount; ++cell) {
            for (int f = 0; f < kFeatureLength; ++f) {
                cells.At(cell)[f] = float(cell % std::size_t(c.columns)) * 3.0f + f;
            }
        }
        const Placement placement = AssignFaces(faces, cells, rule);
        ASSERT_TRUE(IsPlacementOfAll(placement, faces.Count()));
        for (std::size_t x = 0; x < cellCount; ++x) {
            for (std::size_t y = x + 1; y < cellCount; ++y) {
                if (rule.source[std::size_t(placement[x])] !=
                    rule.source[std::size_t(placement[y])]) {
                    continue;
                }
                const int across = std::abs(int(x % c.columns) - int(y % c.columns));
                const int down = std::abs(int(x / c.columns) - int(y / c.columns));
                EXPECT_GE(std::max(across, down), c.distance) << "cells " << x << " and " << y;
            }
        }
    }
}

// Four copies each of three pictures cannot lie 3 cells apart on a 3 x 4 grid: the copies
// that cannot are left out, never placed too near, and each picture keeps one.
TEST(FaceAssignment, CopiesThatCannotKeepTheirDistanceAreLeftOut) {
    std::mt19937 random(4);
    const FeatureTable sources = LikeRealFeatures(3, random);
    FeatureTable faces(12);
    RepeatRule rule{{}, 3, 3};
    for (std::size_t i = 0; i < 12; ++i) {
        std::copy_n(sources.At(i / 4), kFeatureLength, faces.At(i));
        rule.source.push_back(int(i / 4));
    }
    const Placement placement = AssignFaces(faces, LikeRealFeatures(12, random), rule);
    std::vector<int> shown(3, 0);
    for (int x = 0; x < 12; ++x) {
        if (placement[std::size_t(x)] < 0) {
            continue;
        }
        const int source = rule.source[std::size_t(placement[std::size_t(x)])];
        ++shown[std::size_t(source)];
        for (int y = x + 1; y < 12; ++y) {
            if (placement[std::size_t(y)] >= 0 &&
                rule.source[std::size_t(placement[std::size_t(y)])] == source) {
                EXPECT_GE(std::max(std::abs(x % 3 - y % 3), std::abs(x / 3 - y / 3)), 3);
            }
        }
    }
    for (int count : shown) {
        EXPECT_GE(count, 1);
    }
}

}  // namespace
}  // namespace picture::mosaic
