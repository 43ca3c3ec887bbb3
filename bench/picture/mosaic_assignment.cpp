// How near the mosaic's placement comes to the least cost, and how long it takes: the avatars
// of FOLDER matched to TARGET, the first 200 and 500 against the exact solver, then all of
// them (and each 4 times, 3 cells apart) timed.
//
//   mosaic_assignment FOLDER TARGET

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "picture/image_registry.h"
#include "picture/mosaic/face_assignment.h"
#include "picture/mosaic/mosaic_grid.h"
#include "picture/mosaic/mosaic_target.h"

namespace {

using namespace picture::mosaic;

// A file that cannot be read yields an empty vector, not an error.
std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// count must not exceed table.Count(); main checks this before calling.
FeatureTable First(const FeatureTable& table, std::size_t count) {
    FeatureTable first(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::copy_n(table.At(i), kFeatureLength, first.At(i));
    }
    return first;
}

// Writes the chosen grid into `grid` for the caller's columns and rows, then returns the target's
// features for every cell index in order.
FeatureTable CellsFor(const picture::Image& target, std::size_t count, MosaicGrid& grid) {
    grid = ChooseGrid(count, double(target.width) / target.height);
    std::vector<int> cells(grid.Cells());
    std::iota(cells.begin(), cells.end(), 0);
    return TargetFeatures(target, grid, cells);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mosaic_assignment FOLDER TARGET\n");
        return 2;
    }
    std::vector<std::filesystem::path> files;
    // Every entry is taken, including ones that are not images.
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        files.push_back(entry.path());
    }
    // directory_iterator gives no set order. Sorting makes face i the same file on each run, so
    // the 200 and 500 subsets repeat.
    std::sort(files.begin(), files.end());
    FeatureTable faces(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        // A file that does not load still fills its row with white features, which keeps row i
        // matched to files[i]. The image is unloaded once its features are taken.
        const int id = picture::LoadImageBytes(ReadAll(files[i]));
        if (const auto image = picture::FindImage(id)) {
            ImageFeatures(*image, faces.At(i));
        } else {
            WhiteFeatures(faces.At(i));
        }
        picture::UnloadImage(id);
    }
    picture::Image target;
    std::string reason;
    if (!LoadTarget(ReadAll(argv[2]), target, reason)) {
        std::fprintf(stderr, "mosaic_assignment: %s: %s\n", argv[2], reason.c_str());
        return 2;
    }
    std::printf("faces  cells  exact cost  exchanges cost  gap    exact s  exchanges s\n");
    // A size larger than the folder's face count is skipped.
    for (const std::size_t count : {200u, 500u}) {
        if (count > faces.Count()) {
            continue;
        }
        const FeatureTable some = First(faces, count);
        MosaicGrid grid;
        const FeatureTable cells = CellsFor(target, count, grid);
        auto start = std::chrono::steady_clock::now();
        // The exact time includes PlacementCost.
        const double exact = PlacementCost(some, cells, AssignExactly(some, cells));
        const double exactSeconds = Seconds(start);
        start = std::chrono::steady_clock::now();
        const double near = PlacementCost(some, cells, AssignByExchanges(some, cells));
        // The gap is how much dearer the exchange placement is. Example: exact 1000 and exchanges
        // 1030 print 3.00%.
        std::printf("%5zu  %5zu  %10.0f  %14.0f  %5.2f%%  %7.2f  %11.3f\n", count, cells.Count(),
                    exact, near, 100 * (near / exact - 1), exactSeconds, Seconds(start));
    }
    MosaicGrid grid;
    const FeatureTable cells = CellsFor(target, faces.Count(), grid);
    auto start = std::chrono::steady_clock::now();
    const Placement all = AssignFaces(faces, cells);
    std::printf("all %zu faces on %d x %d cells: %.2f s, cost %.0f, every face once: %s\n",
                faces.Count(), grid.columns, grid.rows, Seconds(start),
                PlacementCost(faces, cells, all),
                IsPlacementOfAll(all, faces.Count()) ? "yes" : "NO");
    // Each face 4 times, copies at least 3 cells apart.
    FeatureTable copies(faces.Count() * 4);
    // Copy i is face i / 4, so copies 8 to 11 all map to source 2.
    RepeatRule rule;
    for (std::size_t i = 0; i < copies.Count(); ++i) {
        std::copy_n(faces.At(i / 4), kFeatureLength, copies.At(i));
        rule.source.push_back(int(i / 4));
    }
    // Overwrites `grid` for the larger count. rule.columns must be read from it after this call.
    const FeatureTable fine = CellsFor(target, copies.Count(), grid);
    rule.columns = grid.columns;
    rule.distance = 3;
    start = std::chrono::steady_clock::now();
    const Placement repeated = AssignFaces(copies, fine, rule);
    std::printf("each 4 times on %d x %d cells, 3 apart: %.2f s, cost %.0f\n", grid.columns,
                grid.rows, Seconds(start), PlacementCost(copies, fine, repeated));
    return 0;
}
