#include "cli/mosaic_output.h"

#include <atomic>
#include <numeric>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/collage_output.h"
#include "cli/drawn_rows.h"
#include "picture/canvas.h"
#include "picture/grid/cell_drawing.h"
#include "picture/grid/collage_layout.h"
#include "picture/image_registry.h"
#include "picture/write/save_picture.h"

namespace cli {
namespace {

namespace mosaic = picture::mosaic;

// The grid a mosaic of `count` faces takes, and the cells of a shape inside it.
struct MosaicLayout {
    mosaic::MosaicGrid grid;
    std::optional<mosaic::ShapeGrid> shape;
};

std::optional<MosaicLayout> LayOut(const MosaicRequest& request, std::size_t count) {
    MosaicLayout layout;
    if (request.shape) {
        mosaic::ShapeGrid shape = mosaic::FitShape(*request.shape, count);
        if (shape.inside.empty()) {
            return std::nullopt;
        }
        layout.grid = shape.grid;
        layout.shape = std::move(shape);
        return layout;
    }
    const picture::Image* target = request.target.get();
    const double aspect =
        target != nullptr && target->height > 0 ? double(target->width) / target->height : 1.0;
    layout.grid =
        mosaic::ChooseGrid(count * std::size_t(request.plan.repeat), aspect, request.plan.perRow);
    return layout;
}

// Runs `work(i)` for i in 0..count-1 on the worker threads.
void OnAllThreads(std::size_t count, const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    const auto run = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            work(i);
        }
    };
    std::vector<std::jthread> helpers;
    for (int t = 1; t < WorkerThreads(); ++t) {
        try {
            helpers.emplace_back(run);
        } catch (const std::system_error&) {
            break;  // fewer threads do the same work
        }
    }
    run();
}

// The faces in member order over the cells, for a shape without a target.
mosaic::MosaicPlan InOrder(const mosaic::ShapeGrid& shape, std::size_t faces) {
    mosaic::MosaicPlan plan;
    plan.grid = shape.grid;
    plan.faceOfCell.assign(shape.grid.Cells(), mosaic::kBackgroundCell);
    plan.cellsOfFace.assign(faces, {});
    std::size_t next = 0;
    for (std::size_t cell = 0; cell < plan.faceOfCell.size(); ++cell) {
        if (!shape.inside[cell]) {
            continue;
        }
        if (next < faces) {
            plan.faceOfCell[cell] = int(next);
            plan.cellsOfFace[next++].push_back(int(cell));
        } else {
            // Inside cells beyond the members: the background too, so the shape's last row
            // simply ends.
            plan.faceOfCell[cell] = mosaic::kBackgroundCell;
        }
    }
    return plan;
}

}  // namespace

std::string MosaicRefusal(const MosaicRequest& request, std::size_t count,
                          picture::PictureFormat format) {
    const std::optional<MosaicLayout> layout = LayOut(request, count);
    if (!layout) {
        return "the shape of --fill " + request.fillText + " covers too little of its box";
    }
    const std::int64_t width = std::int64_t(layout->grid.columns) * request.size;
    const std::int64_t height = std::int64_t(layout->grid.rows) * request.size;
    if (width > picture::kMaxExtent || height > picture::kMaxExtent) {
        const std::int64_t fits = picture::kMaxExtent / request.size;
        return "a mosaic of " + std::to_string(count) + " faces takes " +
               std::to_string(layout->grid.columns) + " x " + std::to_string(layout->grid.rows) +
               " cells of " + std::to_string(request.size) + " pixels, a picture of " +
               std::to_string(width) + " x " + std::to_string(height) + "; at most " +
               std::to_string(picture::kMaxExtent) + " pixels a side fit (" + std::to_string(fits) +
               " cells a side at this --size)";
    }
    return picture::PictureSizeRefusal(format, int(width), int(height));
}

int WriteMosaic(const MosaicRequest& request, const MosaicFaces& faces,
                const std::string& outputPath, const picture::PictureSettings& settings,
                const picture::SaveRules& saveRules, Progress& progress, PicturePlaces& places) {
    // Every face's colours, read once, on every core.
    const std::size_t count = faces.count;
    std::vector<std::uint8_t> hasPicture(count, 0);
    mosaic::FeatureTable allFeatures(count);
    const std::optional<picture::PlaceholderFace> placeholder =
        request.missing == picture::MissingFace::Placeholder
            ? std::optional<picture::PlaceholderFace>(std::in_place, request.size)
            : std::nullopt;
    float missingFeatures[mosaic::kFeatureLength];
    if (placeholder) {
        // The silhouette drawn small is enough for its colours.
        constexpr int kSmall = 32;
        const picture::PlaceholderFace small(kSmall);
        picture::Image face{kSmall, kSmall, std::vector<std::uint8_t>(kSmall * kSmall * 3)};
        for (int y = 0; y < kSmall; ++y) {
            small.CopyRow(y, 0, kSmall, face.rgb.data() + y * kSmall * 3);
        }
        for (std::size_t i = 0; i < face.rgb.size(); i += 3) {
            std::swap(face.rgb[i], face.rgb[i + 2]);  // BGR to RGB
        }
        mosaic::ImageFeatures(face, missingFeatures);
    } else {
        mosaic::WhiteFeatures(missingFeatures);
    }
    const bool matching = request.target != nullptr;
    progress.Start("reading faces", std::int64_t(count));
    OnAllThreads(count, [&](std::size_t member) {
        const int id = faces.acquire(member);
        const auto image = picture::FindImage(id);
        hasPicture[member] = image ? 1 : 0;
        if (matching) {
            if (image) {
                mosaic::ImageFeatures(*image, allFeatures.At(member));
            } else {
                std::copy_n(missingFeatures, mosaic::kFeatureLength, allFeatures.At(member));
            }
        }
        faces.release(member, id);
        progress.Advance(1);
    });
    progress.Finish();

    // The faces that get a cell: all but those without a picture when these are left out.
    std::vector<std::size_t> placed;
    for (std::size_t member = 0; member < count; ++member) {
        if (hasPicture[member] != 0 || request.missing != picture::MissingFace::LeaveOut) {
            placed.push_back(member);
        }
    }
    const std::optional<MosaicLayout> layout = LayOut(request, placed.size());
    std::string refusal = MosaicRefusal(request, placed.size(), settings.format);
    if (!layout || !refusal.empty()) {
        ReportFailure(outputPath, refusal);
        return 2;
    }
    if (layout->shape && mosaic::HasNarrowStrokes(*layout->shape)) {
        progress.Note("mosaro-collage: warning: the shape of --fill " + request.fillText +
                      " has strokes narrower than 3 faces at " +
                      std::to_string(layout->grid.columns) + " x " +
                      std::to_string(layout->grid.rows) + " cells; it may not read as the shape");
    }
    mosaic::MosaicPlan plan;
    if (matching) {
        mosaic::FeatureTable features(placed.size());
        for (std::size_t i = 0; i < placed.size(); ++i) {
            std::copy_n(allFeatures.At(placed[i]), mosaic::kFeatureLength, features.At(i));
        }
        progress.Status("placing " + std::to_string(placed.size()) + " faces on " +
                        std::to_string(layout->grid.columns) + " x " +
                        std::to_string(layout->grid.rows) + " cells");
        plan = layout->shape ? mosaic::PlanInside(features, *request.target, layout->grid,
                                                  layout->shape->inside, request.plan)
                             : mosaic::PlanMosaic(features, *request.target, request.plan);
    } else if (layout->shape) {
        plan = InOrder(*layout->shape, placed.size());
    } else {
        // Neither a target nor a shape cannot be asked for; all cells in member order.
        mosaic::ShapeGrid whole{layout->grid, std::vector<bool>(layout->grid.Cells(), true),
                                layout->grid.Cells()};
        plan = InOrder(whole, placed.size());
    }

    const int size = request.size;
    const int width = plan.grid.columns * size, height = plan.grid.rows * size;
    picture::Canvas canvas(width, height);
    if (canvas.Width() != width || canvas.Height() != height) {
        ReportFailure(outputPath, "the picture does not fit in memory");
        return 1;
    }
    std::vector<picture::DrawCall> cells(plan.grid.Cells());
    for (std::size_t cell = 0; cell < cells.size(); ++cell) {
        cells[cell] = {int(cell), int(cell % std::size_t(plan.grid.columns)) * size,
                       int(cell / std::size_t(plan.grid.columns)) * size, size, size};
    }
    mosaic::CellLook look;
    look.size = size;
    look.target = request.target.get();
    look.help = request.help;
    look.background[0] = request.background.red;
    look.background[1] = request.background.green;
    look.background[2] = request.background.blue;
    look.missing = placeholder ? &*placeholder : nullptr;

    progress.Status("writing " + outputPath + " (" + std::to_string(width) + " x " +
                    std::to_string(height) + ")");
    progress.Start("drawing", std::int64_t(cells.size()));
    DrawnRows rows(cells, height);
    const auto drawAll = [&] {
        picture::ForEachCell(cells, WorkerThreads(), [&](std::size_t cell) {
            const int shows = plan.faceOfCell[cell];
            const std::size_t member = shows >= 0 ? placed[std::size_t(shows)] : 0;
            const int id = shows >= 0 ? faces.acquire(member) : 0;
            mosaic::DrawPlannedCell(canvas, plan, int(cell), id, look);
            if (shows >= 0) {
                faces.release(member, id);
            }
            rows.CellDone(cell);
            progress.Advance(1);
        });
        rows.AllDone();
        progress.Finish();
    };
    places = PicturePlaces{width, height, std::vector<MemberPlace>(count)};
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (plan.cellsOfFace[i].empty()) {
            continue;
        }
        const int cell = plan.cellsOfFace[i].front();
        const int column = cell % plan.grid.columns, row = cell / plan.grid.columns;
        MemberPlace& place = places.members[placed[i]];
        place.cell = CellPlace{row, column};
        place.face = picture::PixelRect{column * size, row * size, size, size};
    }
    return WriteWhileDrawing(canvas, rows, drawAll, outputPath, settings, saveRules);
}

}  // namespace cli
