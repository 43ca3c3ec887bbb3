#include "picture/mosaic/face_assignment.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

namespace picture::mosaic {
namespace {

// Directions along which faces and cells are sorted to find each other's near ones.
constexpr int kDirections = 3;
// Neighbours tried on each side of a face's place in each sorted order.
constexpr int kWindow = 3;
// Cells tried at random besides, so that no pair stays out of reach.
constexpr int kRandomTries = 6;
// The improvement stops once a round over all cells gains less than this share of the cost.
constexpr double kLeastGain = 2e-3;
constexpr int kMostRounds = 10;
// Cells whose cost is below this share of the mean start no exchange of their own.
constexpr double kFitsWellShare = 0.5;
// The parts placed exactly to begin with: large enough for a good start, small enough that
// the cube of their size stays cheap.
constexpr std::size_t kExactPart = 80;
// Faces and cells each part's direction is found from, and the steps that find it: a halving
// needs only a rough direction, and there are thousands of them.
constexpr std::size_t kPartSample = 128;
constexpr int kPartIterations = 12;

using Direction = std::array<float, kFeatureLength>;

float Dot(const float* x, const Direction& d) {
    float sum = 0;
    for (int i = 0; i < kFeatureLength; ++i) {
        sum += x[i] * d[i];
    }
    return sum;
}

// The `count` main directions in which the sampled features differ (principal components by
// `iterations` steps of power iteration).
std::vector<Direction> MainDirections(const std::vector<const float*>& sample, int count,
                                      int iterations = 40) {
    std::array<double, kFeatureLength> mean{};
    for (const float* x : sample) {
        for (int i = 0; i < kFeatureLength; ++i) {
            mean[i] += x[i];
        }
    }
    for (double& m : mean) {
        m /= double(std::max<std::size_t>(1, sample.size()));
    }
    std::vector<double> covariance(kFeatureLength * kFeatureLength, 0.0);
    std::array<double, kFeatureLength> centred{};
    for (const float* x : sample) {
        for (int i = 0; i < kFeatureLength; ++i) {
            centred[i] = x[i] - mean[i];
        }
        for (int i = 0; i < kFeatureLength; ++i) {
            for (int j = i; j < kFeatureLength; ++j) {
                covariance[i * kFeatureLength + j] += centred[i] * centred[j];
            }
        }
    }
    for (int i = 0; i < kFeatureLength; ++i) {
        for (int j = 0; j < i; ++j) {
            covariance[i * kFeatureLength + j] = covariance[j * kFeatureLength + i];
        }
    }
    std::vector<Direction> directions{std::size_t(count)};
    std::vector<std::array<double, kFeatureLength>> found{std::size_t(count)};
    for (int k = 0; k < count; ++k) {
        std::array<double, kFeatureLength> v{};
        for (int i = 0; i < kFeatureLength; ++i) {
            v[i] = 1.0 + 0.01 * ((i * 7 + k * 13) % 11);  // any start not orthogonal to the answer
        }
        for (int iteration = 0; iteration < iterations; ++iteration) {
            std::array<double, kFeatureLength> next{};
            for (int i = 0; i < kFeatureLength; ++i) {
                for (int j = 0; j < kFeatureLength; ++j) {
                    next[i] += covariance[i * kFeatureLength + j] * v[j];
                }
            }
            for (int earlier = 0; earlier < k; ++earlier) {
                double along = 0;
                for (int i = 0; i < kFeatureLength; ++i) {
                    along += next[i] * found[std::size_t(earlier)][i];
                }
                for (int i = 0; i < kFeatureLength; ++i) {
                    next[i] -= along * found[std::size_t(earlier)][i];
                }
            }
            double norm = 0;
            for (double x : next) {
                norm += x * x;
            }
            norm = std::sqrt(norm);
            if (norm < 1e-12) {
                break;  // no spread left in this direction
            }
            for (int i = 0; i < kFeatureLength; ++i) {
                v[i] = next[i] / norm;
            }
        }
        found[std::size_t(k)] = v;
        for (int i = 0; i < kFeatureLength; ++i) {
            directions[std::size_t(k)][i] = float(v[i]);
        }
    }
    return directions;
}

// About `most` features of each list at most, evenly spread.
std::vector<const float*> Sample(const FeatureTable& faces, std::span<const int> faceItems,
                                 const FeatureTable& cells, std::span<const int> cellItems,
                                 std::size_t most = 2048) {
    std::vector<const float*> sample;
    const std::size_t faceStep = std::max<std::size_t>(1, faceItems.size() / most);
    for (std::size_t i = 0; i < faceItems.size(); i += faceStep) {
        sample.push_back(faces.At(std::size_t(faceItems[i])));
    }
    const std::size_t cellStep = std::max<std::size_t>(1, cellItems.size() / most);
    for (std::size_t i = 0; i < cellItems.size(); i += cellStep) {
        sample.push_back(cells.At(std::size_t(cellItems[i])));
    }
    return sample;
}

// The least-cost placement of the listed faces in the listed cells (no fewer), by the
// Hungarian method: for each listed cell in order, the index in `faceItems` of its face or -1.
std::vector<int> SolveExactly(const FeatureTable& faces, std::span<const int> faceItems,
                              const FeatureTable& cells, std::span<const int> cellItems) {
    // Square: rows beyond the faces are cells left over, costing nothing anywhere.
    const int n = int(cellItems.size()), real = int(faceItems.size());
    std::vector<float> cost(std::size_t(n) * std::size_t(n), 0.0f);
    for (int i = 0; i < real; ++i) {
        const float* face = faces.At(std::size_t(faceItems[std::size_t(i)]));
        for (int j = 0; j < n; ++j) {
            cost[std::size_t(i) * std::size_t(n) + std::size_t(j)] =
                FeatureCost(face, cells.At(std::size_t(cellItems[std::size_t(j)])));
        }
    }
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const std::size_t size = std::size_t(n) + 1;
    std::vector<double> u(size, 0), v(size, 0), least(size);
    std::vector<int> rowOf(size, 0), way(size, 0);
    std::vector<char> used(size);
    for (int i = 1; i <= n; ++i) {
        rowOf[0] = i;
        std::size_t j0 = 0;
        std::fill(least.begin(), least.end(), kInfinity);
        std::fill(used.begin(), used.end(), 0);
        do {
            used[j0] = 1;
            const int i0 = rowOf[j0];
            const float* row = cost.data() + std::size_t(i0 - 1) * std::size_t(n);
            double delta = kInfinity;
            std::size_t j1 = 0;
            for (std::size_t j = 1; j < size; ++j) {
                if (used[j]) {
                    continue;
                }
                const double reduced = row[j - 1] - u[std::size_t(i0)] - v[j];
                if (reduced < least[j]) {
                    least[j] = reduced;
                    way[j] = int(j0);
                }
                if (least[j] < delta) {
                    delta = least[j];
                    j1 = j;
                }
            }
            for (std::size_t j = 0; j < size; ++j) {
                if (used[j]) {
                    u[std::size_t(rowOf[j])] += delta;
                    v[j] -= delta;
                } else {
                    least[j] -= delta;
                }
            }
            j0 = j1;
        } while (rowOf[j0] != 0);
        do {
            const std::size_t j1 = std::size_t(way[j0]);
            rowOf[j0] = rowOf[j1];
            j0 = j1;
        } while (j0 != 0);
    }
    std::vector<int> faceOfCell(std::size_t(n), -1);
    for (std::size_t j = 1; j < size; ++j) {
        const int row = rowOf[j] - 1;
        faceOfCell[j - 1] = row < real ? row : -1;
    }
    return faceOfCell;
}

// Items sorted by their value along a direction.
struct SortedOrder {
    std::vector<int> items;
    std::vector<float> values;

    SortedOrder(const FeatureTable& table, const Direction& direction) {
        std::vector<float> along(table.Count());
        for (std::size_t i = 0; i < table.Count(); ++i) {
            along[i] = Dot(table.At(i), direction);
        }
        items.resize(table.Count());
        std::iota(items.begin(), items.end(), 0);
        std::stable_sort(items.begin(), items.end(),
                         [&along](int x, int y) { return along[x] < along[y]; });
        values.resize(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            values[i] = along[items[i]];
        }
    }

    // The items whose values lie nearest `value`, kWindow on each side.
    template <typename Visit>
    void Near(float value, Visit&& visit) const {
        const auto at = std::lower_bound(values.begin(), values.end(), value) - values.begin();
        const std::ptrdiff_t first = std::max<std::ptrdiff_t>(0, at - kWindow);
        const std::ptrdiff_t end =
            std::min<std::ptrdiff_t>(std::ptrdiff_t(items.size()), at + kWindow);
        for (std::ptrdiff_t i = first; i < end; ++i) {
            visit(items[std::size_t(i)]);
        }
    }
};

class Improver {
  public:
    Improver(const FeatureTable& faces, const FeatureTable& cells, const RepeatRule& rule)
        : faces_(faces), cells_(cells), rule_(rule), random_(0x6d6f7361726fULL) {
        std::vector<int> allFaces(faces.Count()), allCells(cells.Count());
        std::iota(allFaces.begin(), allFaces.end(), 0);
        std::iota(allCells.begin(), allCells.end(), 0);
        const auto directions =
            MainDirections(Sample(faces, allFaces, cells, allCells), kDirections);
        for (int k = 0; k < kDirections; ++k) {
            faceOrders_.emplace_back(faces, directions[k]);
            cellOrders_.emplace_back(cells, directions[k]);
            faceValues_.emplace_back(faces.Count());
            cellValues_.emplace_back(cells.Count());
            for (std::size_t i = 0; i < faces.Count(); ++i) {
                faceValues_[k][i] = Dot(faces.At(i), directions[k]);
            }
            for (std::size_t i = 0; i < cells.Count(); ++i) {
                cellValues_[k][i] = Dot(cells.At(i), directions[k]);
            }
        }
        if (!rule.source.empty()) {
            int groups = 0;
            for (int source : rule.source) {
                groups = std::max(groups, source + 1);
            }
            copies_.resize(std::size_t(groups));
            for (std::size_t face = 0; face < rule.source.size(); ++face) {
                copies_[std::size_t(rule.source[face])].push_back(int(face));
            }
        }
    }

    Placement Run() {
        Start();
        if (!copies_.empty() && rule_.distance > 1) {
            bool crowded = true;
            for (int round = 0; round < kMostRounds && crowded; ++round) {
                crowded = MoveCopiesApart();
            }
            if (crowded) {
                LeaveOutCrowdedCopies();
            }
        }
        for (int round = 0; round < kMostRounds; ++round) {
            const double before = total_;
            ImproveRound();
            if (before - total_ <= kLeastGain * before) {
                break;
            }
        }
        return faceOfCell_;
    }

  private:
    float Cost(int face, int cell) const {
        return face < 0 ? 0.0f
                        : FeatureCost(faces_.At(std::size_t(face)), cells_.At(std::size_t(cell)));
    }

    // Faces and cells are halved again and again along their main direction of difference,
    // as many faces going with each half of the cells as its share, until the parts are small
    // enough to be placed exactly.
    void PlaceInParts(std::span<int> faceItems, std::span<int> cellItems, int depth = 0) {
        if (cellItems.size() <= kExactPart || faceItems.empty()) {
            const std::vector<int> local = SolveExactly(faces_, faceItems, cells_, cellItems);
            for (std::size_t j = 0; j < cellItems.size(); ++j) {
                const int cell = cellItems[j];
                const int face = local[j] >= 0 ? faceItems[std::size_t(local[j])] : -1;
                faceOfCell_[std::size_t(cell)] = face;
                if (face >= 0) {
                    cellOfFace_[std::size_t(face)] = cell;
                }
            }
            return;
        }
        const Direction direction =
            MainDirections(Sample(faces_, faceItems, cells_, cellItems, kPartSample), 1,
                           kPartIterations)
                .front();
        const auto sortAlong = [&direction](std::span<int> items, const FeatureTable& table) {
            std::vector<std::pair<float, int>> keyed;
            keyed.reserve(items.size());
            for (int item : items) {
                keyed.emplace_back(Dot(table.At(std::size_t(item)), direction), item);
            }
            std::sort(keyed.begin(), keyed.end());
            for (std::size_t i = 0; i < items.size(); ++i) {
                items[i] = keyed[i].second;
            }
        };
        sortAlong(faceItems, faces_);
        sortAlong(cellItems, cells_);
        const std::size_t m = cellItems.size(), n = faceItems.size();
        const std::size_t leftCells = m / 2;
        // Each half keeps at least as many cells as faces.
        const std::size_t share = (n * leftCells + m / 2) / m;
        const std::size_t leftFaces =
            std::clamp(share, n > m - leftCells ? n - (m - leftCells) : 0, std::min(leftCells, n));
        // The halves touch different faces and cells: the first ones go to a second thread.
        const auto left = [&] {
            PlaceInParts(faceItems.first(leftFaces), cellItems.first(leftCells), depth + 1);
        };
        std::jthread helper;
        if (depth == 0) {
            try {
                helper = std::jthread(left);
            } catch (const std::system_error&) {
                left();
            }
        } else {
            left();
        }
        PlaceInParts(faceItems.subspan(leftFaces), cellItems.subspan(leftCells), depth + 1);
    }

    void Start() {
        const std::size_t faceCount = faces_.Count(), cellCount = cells_.Count();
        faceOfCell_.assign(cellCount, -1);
        cellOfFace_.assign(faceCount, -1);
        std::vector<int> faceItems(faceCount), cellItems(cellCount);
        std::iota(faceItems.begin(), faceItems.end(), 0);
        std::iota(cellItems.begin(), cellItems.end(), 0);
        PlaceInParts(faceItems, cellItems);
        cost_.resize(cellCount);
        total_ = 0;
        for (std::size_t cell = 0; cell < cellCount; ++cell) {
            cost_[cell] = Cost(faceOfCell_[cell], int(cell));
            total_ += cost_[cell];
        }
    }

    // Whether `face` may lie in `cell` with its other copies where they are.
    bool Allowed(int face, int cell) const {
        if (face < 0 || copies_.empty() || rule_.distance <= 1) {
            return true;
        }
        const int column = cell % rule_.columns, row = cell / rule_.columns;
        for (int copy : copies_[std::size_t(rule_.source[std::size_t(face)])]) {
            if (copy == face) {
                continue;
            }
            const int other = cellOfFace_[std::size_t(copy)];
            if (other < 0) {
                continue;  // left out
            }
            const int across = std::abs(other % rule_.columns - column);
            const int down = std::abs(other / rule_.columns - row);
            if (std::max(across, down) < rule_.distance) {
                return false;
            }
        }
        return true;
    }

    bool SameSource(int x, int y) const {
        return x >= 0 && y >= 0 && !rule_.source.empty() &&
               rule_.source[std::size_t(x)] == rule_.source[std::size_t(y)];
    }

    void Swap(int a, int b, float costAtA, float costAtB) {
        const int fa = faceOfCell_[std::size_t(a)], fb = faceOfCell_[std::size_t(b)];
        faceOfCell_[std::size_t(a)] = fb;
        faceOfCell_[std::size_t(b)] = fa;
        if (fa >= 0) {
            cellOfFace_[std::size_t(fa)] = b;
        }
        if (fb >= 0) {
            cellOfFace_[std::size_t(fb)] = a;
        }
        total_ += double(costAtA) + costAtB - cost_[std::size_t(a)] - cost_[std::size_t(b)];
        cost_[std::size_t(a)] = costAtA;
        cost_[std::size_t(b)] = costAtB;
    }

    // Cells worth exchanging with cell a: those near a's face, those whose faces are near a,
    // and a few at random.
    template <typename Visit>
    void Candidates(int a, Visit&& visit) {
        const int face = faceOfCell_[std::size_t(a)];
        for (int k = 0; k < kDirections; ++k) {
            if (face >= 0) {
                cellOrders_[std::size_t(k)].Near(faceValues_[k][std::size_t(face)], visit);
            }
            faceOrders_[std::size_t(k)].Near(cellValues_[k][std::size_t(a)], [&](int other) {
                // A copy left out for want of distance has no cell.
                if (const int cell = cellOfFace_[std::size_t(other)]; cell >= 0) {
                    visit(cell);
                }
            });
        }
        std::uniform_int_distribution<int> anyCell(0, int(cells_.Count()) - 1);
        for (int i = 0; i < kRandomTries; ++i) {
            visit(anyCell(random_));
        }
    }

    // One round of the best exchange for every cell in turn that fits its face less than well.
    void ImproveRound() {
        // A cell whose face already fits it far better than most has little to gain; the
        // cells that would gain from its face still reach it from their own turn.
        const float fitsWell = float(kFitsWellShare * total_ / double(cells_.Count()));
        for (int a = 0; a < int(cells_.Count()); ++a) {
            if (cost_[std::size_t(a)] < fitsWell) {
                continue;
            }
            const int fa = faceOfCell_[std::size_t(a)];
            float bestGain = 0, bestAtA = 0, bestAtB = 0;
            int best = -1;
            Candidates(a, [&](int b) {
                const int fb = faceOfCell_[std::size_t(b)];
                if (b == a || fa == fb || SameSource(fa, fb)) {
                    return;
                }
                const float atA = Cost(fb, a), atB = Cost(fa, b);
                const float gain = cost_[std::size_t(a)] + cost_[std::size_t(b)] - atA - atB;
                if (gain > bestGain && Allowed(fa, b) && Allowed(fb, a)) {
                    bestGain = gain;
                    best = b;
                    bestAtA = atA;
                    bestAtB = atB;
                }
            });
            if (best >= 0) {
                Swap(a, best, bestAtA, bestAtB);
            }
        }
    }

    // Where no exchange could move copies far enough apart (a grid too small for the distance),
    // the copies still too near one before them are left out, their cells left over: each
    // picture keeps at least one copy.
    void LeaveOutCrowdedCopies() {
        for (std::size_t cell = 0; cell < faceOfCell_.size(); ++cell) {
            const int face = faceOfCell_[cell];
            if (face >= 0 && !Allowed(face, int(cell))) {
                faceOfCell_[cell] = -1;
                cellOfFace_[std::size_t(face)] = -1;
                total_ -= cost_[cell];
                cost_[cell] = 0;
            }
        }
    }

    // Moves each copy lying too near another to the place that costs least among those tried
    // where both exchanged faces are allowed. Gives whether any copy is still too near.
    bool MoveCopiesApart() {
        bool crowded = false;
        for (int a = 0; a < int(cells_.Count()); ++a) {
            const int fa = faceOfCell_[std::size_t(a)];
            if (Allowed(fa, a)) {
                continue;
            }
            float bestRise = std::numeric_limits<float>::max(), bestAtA = 0, bestAtB = 0;
            int best = -1;
            const auto consider = [&](int b) {
                const int fb = faceOfCell_[std::size_t(b)];
                if (b == a || SameSource(fa, fb) || !Allowed(fa, b)) {
                    return;
                }
                // fb must be allowed at a once fa has left it: fa is no copy of fb.
                if (!Allowed(fb, a)) {
                    return;
                }
                const float atA = Cost(fb, a), atB = Cost(fa, b);
                const float rise = atA + atB - cost_[std::size_t(a)] - cost_[std::size_t(b)];
                if (rise < bestRise) {
                    bestRise = rise;
                    best = b;
                    bestAtA = atA;
                    bestAtB = atB;
                }
            };
            Candidates(a, consider);
            std::uniform_int_distribution<int> anyCell(0, int(cells_.Count()) - 1);
            for (int i = 0; i < 64 && best < 0; ++i) {
                consider(anyCell(random_));
            }
            if (best >= 0) {
                Swap(a, best, bestAtA, bestAtB);
            } else {
                crowded = true;
            }
        }
        return crowded;
    }

    const FeatureTable& faces_;
    const FeatureTable& cells_;
    const RepeatRule& rule_;
    std::mt19937_64 random_;
    std::vector<SortedOrder> faceOrders_, cellOrders_;
    std::vector<std::vector<float>> faceValues_, cellValues_;
    std::vector<std::vector<int>> copies_;  // the faces of each source picture
    Placement faceOfCell_;
    std::vector<int> cellOfFace_;
    std::vector<float> cost_;
    double total_ = 0;
};

}  // namespace

Placement AssignExactly(const FeatureTable& faces, const FeatureTable& cells) {
    std::vector<int> faceItems(faces.Count()), cellItems(cells.Count());
    std::iota(faceItems.begin(), faceItems.end(), 0);
    std::iota(cellItems.begin(), cellItems.end(), 0);
    return SolveExactly(faces, faceItems, cells, cellItems);
}

Placement AssignFaces(const FeatureTable& faces, const FeatureTable& cells,
                      const RepeatRule& rule) {
    if (faces.Count() == 0 || cells.Count() < faces.Count()) {
        return Placement(cells.Count(), -1);
    }
    const bool constrained = !rule.source.empty() && rule.distance > 1;
    if (!constrained && cells.Count() <= kExactCells) {
        return AssignExactly(faces, cells);
    }
    return AssignByExchanges(faces, cells, rule);
}

Placement AssignByExchanges(const FeatureTable& faces, const FeatureTable& cells,
                            const RepeatRule& rule) {
    if (faces.Count() == 0 || cells.Count() < faces.Count()) {
        return Placement(cells.Count(), -1);
    }
    return Improver(faces, cells, rule).Run();
}

double PlacementCost(const FeatureTable& faces, const FeatureTable& cells,
                     const Placement& faceOfCell) {
    double total = 0;
    for (std::size_t cell = 0; cell < faceOfCell.size(); ++cell) {
        if (faceOfCell[cell] >= 0) {
            total += FeatureCost(faces.At(std::size_t(faceOfCell[cell])), cells.At(cell));
        }
    }
    return total;
}

bool IsPlacementOfAll(const Placement& faceOfCell, std::size_t faces) {
    std::vector<bool> seen(faces, false);
    std::size_t placed = 0;
    for (int face : faceOfCell) {
        if (face < -1 || face >= int(faces) || (face >= 0 && seen[std::size_t(face)])) {
            return false;
        }
        if (face >= 0) {
            seen[std::size_t(face)] = true;
            ++placed;
        }
    }
    return placed == faces;
}

}  // namespace picture::mosaic
