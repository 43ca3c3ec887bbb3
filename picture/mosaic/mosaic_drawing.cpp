/*
 * Turns members into a mosaic in stages the caller runs in order: LayOutMosaic picks the grid from
 * the shape or the target's aspect, ReadFaceColours reads each face once on several threads,
 * PlaceFaces builds the plan of which face each cell shows, MosaicCells lists the cells as draw
 * calls, and DrawMosaic paints them. ReadFaces carries state between these steps: the placed
 * members, their colour features for matching, and kept pixels that spare the drawing a second
 * read. The plan's face numbers are positions in ReadFaces::placed, not member numbers.
 */
#include "picture/mosaic/mosaic_drawing.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

#include "picture/grid/cell_drawing.h"
#include "picture/image_registry.h"
#include "picture/style/placeholder_face.h"

namespace picture::mosaic {
namespace {

// Runs `work(i)` for i in 0..count-1 on up to `threads` threads.
void OnThreads(std::size_t count, int threads, const std::function<void(std::size_t)>& work) {
    // Each thread takes the next index with an atomic increment, so every index runs exactly once
    // however many threads start.
    std::atomic<std::size_t> next{0};
    const auto run = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            work(i);
        }
    };
    // The jthreads join when this vector is destroyed on return, after the calling thread's own
    // run, so OnThreads returns only once every index is done.
    std::vector<std::jthread> helpers;
    for (int t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(run);
        } catch (const std::system_error&) {
            break;  // fewer threads do the same work
        }
    }
    // The calling thread works too, so with `threads` at 1 or below, or no helper started, all the
    // work still runs here.
    run();
}

// The colours a face without a picture is matched by: the silhouette's, drawn small, or white.
void MissingFeatures(MissingFace missing, float* features) {
    // Every choice but Placeholder is matched as white; a left-out face's features are dropped
    // later in ReadFaceColours anyway.
    if (missing != MissingFace::Placeholder) {
        WhiteFeatures(features);
        return;
    }
    constexpr int kSmall = 32;
    const PlaceholderFace small(kSmall);
    Image face{kSmall, kSmall, std::vector<std::uint8_t>(kSmall * kSmall * 3)};
    for (int y = 0; y < kSmall; ++y) {
        small.CopyRow(y, 0, kSmall, face.rgb.data() + y * kSmall * 3);
    }
    for (std::size_t i = 0; i < face.rgb.size(); i += 3) {
        std::swap(face.rgb[i], face.rgb[i + 2]);  // BGR to RGB
    }
    ImageFeatures(face, features);
}

// A cell of the canvas's BGR as an RGB image.
Image CellImage(const Canvas& cell) {
    Image image{cell.Width(), cell.Height(),
                std::vector<std::uint8_t>(std::size_t(cell.Width()) * cell.Height() * 3)};
    for (int y = 0; y < cell.Height(); ++y) {
        const std::uint8_t* in = cell.Row(y);
        std::uint8_t* out = image.rgb.data() + std::size_t(y) * cell.Width() * 3;
        for (int x = 0; x < cell.Width(); ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    return image;
}

// The faces in member order over the cells, for a shape without a target.
MosaicPlan InOrder(const ShapeGrid& shape, std::size_t faces) {
    MosaicPlan plan;
    plan.grid = shape.grid;
    // Cells start as background, so inside cells that get no face and all outside cells draw the
    // background colour.
    plan.faceOfCell.assign(shape.grid.Cells(), kBackgroundCell);
    plan.cellsOfFace.assign(faces, {});
    std::size_t next = 0;
    for (std::size_t cell = 0; cell < plan.faceOfCell.size(); ++cell) {
        // Inside cells beyond the members stay the background, so the shape's last row simply
        // ends.
        if (shape.inside[cell] && next < faces) {
            plan.faceOfCell[cell] = int(next);
            plan.cellsOfFace[next++].push_back(int(cell));
        }
    }
    return plan;
}

}  // namespace

std::optional<MosaicLayout> LayOutMosaic(const MosaicLook& look, std::size_t count) {
    MosaicLayout layout;
    // A shape's grid is sized by FitShape for `count` alone; repeat and perRow do not apply to it.
    if (look.shape != nullptr) {
        ShapeGrid shape = FitShape(*look.shape, count);
        // No inside cells means no grid of the shape's proportions holds that many faces, and the
        // caller gets no layout.
        if (shape.inside.empty()) {
            return std::nullopt;
        }
        layout.grid = shape.grid;
        layout.shape = std::move(shape);
        return layout;
    }
    const Image* target = look.target;
    // A missing target, or one of zero height, falls back to a square aspect.
    const double aspect =
        target != nullptr && target->height > 0 ? double(target->width) / target->height : 1.0;
    // Each face may show `repeat` times, so the grid is sized for that many cells.
    layout.grid = ChooseGrid(count * std::size_t(look.plan.repeat), aspect, look.plan.perRow);
    return layout;
}

ReadFaces ReadFaceColours(const MosaicLook& look, const MosaicFaces& faces, int threads,
                          const std::function<void()>& faceRead, std::uint64_t keptBytes) {
    const std::size_t count = faces.count;
    const bool matching = look.target != nullptr;
    const int size = std::max(look.size, 1);
    // Room goes to the first members the allowance holds; later members get null from Room and are
    // read again when drawn.
    KeptFaces kept(count, size, keptBytes);
    std::vector<std::uint8_t> hasPicture(count, 0);
    // Features are only gathered when there is a target; without one the table is empty and never
    // indexed.
    FeatureTable allFeatures(matching ? count : 0);
    float missingFeatures[kFeatureLength];
    MissingFeatures(look.missing, missingFeatures);
    // Each member is handled by exactly one thread, so the writes at index `member` in hasPicture,
    // kept and allFeatures do not overlap.
    OnThreads(count, threads, [&](std::size_t member) {
        const int id = faces.acquire(member);
        hasPicture[member] = FindImage(id) ? 1 : 0;
        if (hasPicture[member] != 0) {
            // The face as its cells show it: its colours are those matched, and the drawing
            // need not read it again.
            Canvas cell(size, size);
            cell.DrawImage(id, 0, 0, size, size);
            if (std::uint8_t* room = kept.Room(member)) {
                for (int y = 0; y < size; ++y) {
                    std::copy_n(cell.Row(y), std::size_t(size) * 3,
                                room + std::size_t(y) * std::size_t(size) * 3);
                }
                kept.MarkKept(member);
            }
            if (matching) {
                // CellImage turns the canvas's BGR into the RGB that ImageFeatures reads.
                ImageFeatures(CellImage(cell), allFeatures.At(member));
            }
        } else if (matching) {
            std::copy_n(missingFeatures, kFeatureLength, allFeatures.At(member));
        }
        // Released whether or not the id had a picture, pairing every acquire.
        faces.release(member, id);
        if (faceRead) {
            faceRead();
        }
    });

    ReadFaces read;
    for (std::size_t member = 0; member < count; ++member) {
        // With LeaveOut, members without a picture get no cell; every other member is placed, in
        // member order.
        if (hasPicture[member] != 0 || look.missing != MissingFace::LeaveOut) {
            read.placed.push_back(member);
        }
    }
    if (matching) {
        // Repacked so that row i belongs to read.placed[i], the numbering the plan uses.
        read.features = FeatureTable(read.placed.size());
        for (std::size_t i = 0; i < read.placed.size(); ++i) {
            std::copy_n(allFeatures.At(read.placed[i]), kFeatureLength, read.features.At(i));
        }
    }
    read.kept = std::move(kept);
    return read;
}

MosaicPlan PlaceFaces(const MosaicLook& look, const MosaicLayout& layout, const ReadFaces& read) {
    if (look.target != nullptr) {
        // Matching uses the same shift value as the colour help given to the drawing.
        PlanOptions options = look.plan;
        options.shift = look.help.shift;
        return layout.shape ? PlanInside(read.features, *look.target, layout.grid,
                                         layout.shape->inside, options)
                            : PlanMosaic(read.features, *look.target, options);
    }
    if (layout.shape) {
        return InOrder(*layout.shape, read.placed.size());
    }
    // Neither a target nor a shape: all cells in member order.
    const ShapeGrid whole{layout.grid, std::vector<bool>(layout.grid.Cells(), true),
                          layout.grid.Cells()};
    return InOrder(whole, read.placed.size());
}

std::vector<DrawCall> MosaicCells(const MosaicGrid& grid, int size) {
    std::vector<DrawCall> cells(grid.Cells());
    for (std::size_t cell = 0; cell < cells.size(); ++cell) {
        // Cell n sits at column n % columns, row n / columns: with 4 columns and size 100, cell 6
        // is drawn at (200, 100).
        cells[cell] = {int(cell), int(cell % std::size_t(grid.columns)) * size,
                       int(cell / std::size_t(grid.columns)) * size, size, size};
    }
    return cells;
}

void DrawMosaic(Canvas& canvas, const MosaicLook& look, const MosaicPlan& plan,
                const ReadFaces& read, const MosaicFaces& faces, const std::vector<DrawCall>& cells,
                int threads, const std::function<void(std::size_t cell)>& cellDone) {
    // Built once at cell size and shared read-only by all drawing threads.
    const std::optional<PlaceholderFace> placeholder =
        look.missing == MissingFace::Placeholder
            ? std::optional<PlaceholderFace>(std::in_place, look.size)
            : std::nullopt;
    CellLook cellLook;
    cellLook.size = look.size;
    cellLook.target = look.target;
    cellLook.help = look.help;
    std::copy_n(look.background, 3, cellLook.background);
    cellLook.missing = placeholder ? &*placeholder : nullptr;
    ForEachCell(cells, threads, [&](std::size_t cell) {
        const int shows = plan.faceOfCell[cell];
        // Negative plan entries (background or target cells) show no member; the 0 then goes
        // unused.
        const std::size_t member = shows >= 0 ? read.placed[std::size_t(shows)] : 0;
        const std::uint8_t* kept = shows >= 0 ? read.kept.Face(member) : nullptr;
        // Only cells showing a face whose pixels were not kept ask for it again, and each releases
        // it right after drawing.
        const bool asked = shows >= 0 && kept == nullptr;
        const int id = asked ? faces.acquire(member) : 0;
        DrawPlannedCell(canvas, plan, int(cell), id, cellLook, kept);
        if (asked) {
            faces.release(member, id);
        }
        if (cellDone) {
            cellDone(cell);
        }
    });
}

}  // namespace picture::mosaic
