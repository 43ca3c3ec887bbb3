/*
 * Sizes, places and draws a mosaic and records where each member landed. MosaicRefusal lays the
 * mosaic out for a given number of faces and says why that picture cannot be made, or returns
 * empty. WriteMosaic first reads every face's colours, then lays out only the faces that were read
 * and repeats that refusal for their count before placing them. It fills the members' places from
 * the plan before drawing, then hands the drawing to a writer that saves finished rows while later
 * ones are still drawn.
 */
#include "cli/mosaic_output.h"

#include <optional>
#include <vector>

#include "cli/collage_output.h"
#include "cli/drawn_rows.h"
#include "cli/message_words.h"
#include "cli/translation.h"
#include "picture/canvas.h"
#include "picture/grid/collage_layout.h"
#include "picture/write/save_picture.h"

namespace cli {
namespace {

namespace mosaic = picture::mosaic;

// The look holds raw pointers to the request's target and shape, so it is valid only while the
// request is.
mosaic::MosaicLook LookOf(const MosaicRequest& request) {
    mosaic::MosaicLook look;
    look.target = request.target.get();
    look.shape = request.shape.get();
    look.help = request.help;
    look.plan = request.plan;
    look.size = request.size;
    look.missing = request.missing;
    look.background[0] = request.background.red;
    look.background[1] = request.background.green;
    look.background[2] = request.background.blue;
    return look;
}

}  // namespace

std::string MosaicRefusal(const MosaicRequest& request, std::size_t count,
                          picture::PictureFormat format) {
    const std::optional<mosaic::MosaicLayout> layout = mosaic::LayOutMosaic(LookOf(request), count);
    // No layout is reported as a fill shape that covers too little of its box.
    if (!layout) {
        return Formatted(_("the shape of --fill %s covers too little of its box"),
                         request.fillText.c_str());
    }
    // Computed in 64 bits before the limit check, since columns times size may not fit in an int;
    // `fits` is how many cells of this size one side holds.
    const std::int64_t width = std::int64_t(layout->grid.columns) * request.size;
    const std::int64_t height = std::int64_t(layout->grid.rows) * request.size;
    if (width > picture::kMaxExtent || height > picture::kMaxExtent) {
        const std::int64_t fits = picture::kMaxExtent / request.size;
        return Formatted(_("a mosaic of %zu faces takes %d x %d cells of %d pixels, a picture of "
                           "%lld x %lld; at most %d pixels a side fit (%lld cells a side at this "
                           "--size)"),
                         count, layout->grid.columns, layout->grid.rows, request.size,
                         static_cast<long long>(width), static_cast<long long>(height),
                         int(picture::kMaxExtent), static_cast<long long>(fits));
    }
    // Within the canvas limit, the format's own limit decides.
    return SizeRefusal(format, int(width), int(height));
}

int WriteMosaic(const MosaicRequest& request, const MosaicFaces& faces,
                const std::string& outputPath, const picture::PictureSettings& settings,
                const picture::SaveRules& saveRules, Progress& progress, PicturePlaces& places) {
    // Every face's colours, read once, on every core.
    const mosaic::MosaicLook look = LookOf(request);
    const std::size_t count = faces.count;
    progress.Start(_("reading faces"), std::int64_t(count));
    const mosaic::ReadFaces read =
        mosaic::ReadFaceColours(look, faces, WorkerThreads(), [&] { progress.Advance(1); });
    progress.Finish();

    const std::vector<std::size_t>& placed = read.placed;
    // Laid out for the faces that were read (read.placed, indexes of members), not for every
    // member.
    const std::optional<mosaic::MosaicLayout> layout = mosaic::LayOutMosaic(look, placed.size());
    std::string refusal = MosaicRefusal(request, placed.size(), settings.format);
    // When there is no layout the refusal is never empty, so the message passed on always says
    // why.
    if (!layout || !refusal.empty()) {
        ReportFailure(outputPath, refusal);
        return 2;
    }
    // Only a warning: the mosaic is still drawn.
    if (layout->shape && mosaic::HasNarrowStrokes(*layout->shape)) {
        progress.Note("mosaro-collage: " +
                      Formatted(_("warning: the shape of --fill %s has strokes narrower than 3 "
                                  "faces at %d x %d cells; it may not read as the shape"),
                                request.fillText.c_str(), layout->grid.columns, layout->grid.rows));
    }
    if (request.target != nullptr) {
        progress.Status(Formatted(_("placing %zu faces on %d x %d cells"), placed.size(),
                                  layout->grid.columns, layout->grid.rows));
    }
    const mosaic::MosaicPlan plan = mosaic::PlaceFaces(look, *layout, read);

    const int size = request.size;
    const int width = plan.grid.columns * size, height = plan.grid.rows * size;
    picture::Canvas canvas(width, height);
    // A canvas smaller than asked means its memory could not be had; this exits 1, apart from the
    // refusals' 2.
    if (canvas.Width() != width || canvas.Height() != height) {
        ReportFailure(outputPath, _("the picture does not fit in memory"));
        return 1;
    }
    const std::vector<picture::DrawCall> cells = mosaic::MosaicCells(plan.grid, size);

    progress.Status(WritingLine(outputPath, width, height));
    progress.Start(_("drawing"), std::int64_t(cells.size()));
    // DrawnRows learns of each finished cell so rows can be written as soon as they are complete;
    // drawAll is handed to WriteWhileDrawing instead of being run here.
    DrawnRows rows(cells, height);
    const auto drawAll = [&] {
        mosaic::DrawMosaic(canvas, look, plan, read, faces, cells, WorkerThreads(),
                           [&](std::size_t cell) {
                               rows.CellDone(cell);
                               progress.Advance(1);
                           });
        rows.AllDone();
        progress.Finish();
    };
    // With --repeat every member's line has its list of cells, empty for one left out.
    const bool repeats = request.plan.repeat > 1;
    // The template for members never placed: with --repeat its cell list exists but is empty, so
    // the JSON gives an empty "cells" list instead of leaving it out.
    MemberPlace unplaced;
    if (repeats) {
        unplaced.cells.emplace();
    }
    places = PicturePlaces{width, height, std::vector<MemberPlace>(count, unplaced)};
    for (std::size_t i = 0; i < placed.size(); ++i) {
        // placed[i] maps the plan's face i back to its member's index in `places`.
        MemberPlace& place = places.members[placed[i]];
        for (const int cell : plan.cellsOfFace[i]) {
            // Cells are numbered row by row: with 10 columns, cell 23 is row 2, column 3, and at
            // size 100 its face starts at x 300, y 200.
            const int column = cell % plan.grid.columns, row = cell / plan.grid.columns;
            const FaceCell at{CellPlace{row, column},
                              picture::PixelRect{column * size, row * size, size, size}};
            // The first cell in the plan's list becomes the member's main cell and face; later
            // ones go only into the list.
            if (!place.cell) {
                place.cell = at.cell;
                place.face = at.face;
            }
            if (repeats) {
                place.cells->push_back(at);
            }
        }
    }
    return WriteWhileDrawing(canvas, rows, drawAll, outputPath, settings, saveRules);
}

}  // namespace cli
