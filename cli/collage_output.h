#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "cli/drawn_rows.h"
#include "cli/progress.h"
#include "picture/canvas.h"
#include "picture/grid/banded_drawing.h"
#include "picture/write/picture_writer.h"
#include "picture/write/save_file.h"
#include "web/text.h"

namespace cli {

// Draws the cells the layout placed while the picture is being written; `drawn` is told how many
// cells were just finished and `rows` which (both may be called from several threads).
using DrawCells =
    std::function<void(picture::Canvas& canvas, std::span<const picture::DrawCall> cells,
                       const std::function<void(std::int64_t)>& drawn, DrawnRows& rows)>;

// The cells' images as the registry holds them, drawn on all cores, each in a band of rows: the
// rows are open to the writer once all are drawn.
void DrawRegisteredImages(picture::Canvas& canvas, std::span<const picture::DrawCall> cells,
                          const std::function<void(std::int64_t)>& drawn, DrawnRows& rows);

// Lays the avatars out exactly as the preview does (`perRowText` to a row, cells `sizeText`
// square, each item an image id as decimal text), has `draw` draw the cells on another thread
// and meanwhile writes the picture to `outputPath` in the settings' format by the save rules,
// each band of rows as soon as it is drawn. Gives the exit status: 0
// written; 1 not, with the file and the reason on stderr; 2 a picture the format cannot hold,
// refused before any drawing.
int WriteCollage(const web::TextList& avatarIds, std::string_view perRowText,
                 std::string_view sizeText, const std::string& outputPath,
                 const picture::PictureSettings& settings, const picture::SaveRules& saveRules,
                 Progress& progress, const DrawCells& draw = DrawRegisteredImages);

// Runs `drawAll` on a thread of its own while the canvas is written to `outputPath`, each band of
// rows as soon as `rows` says it is drawn; the canvas's memory is given back as it is encoded.
// `drawAll` must end with rows.AllDone(). Gives the exit status: 0 written; 1 not, with the file
// and the reason on stderr.
int WriteWhileDrawing(picture::Canvas& canvas, DrawnRows& rows,
                      const std::function<void()>& drawAll, const std::string& outputPath,
                      const picture::PictureSettings& settings,
                      const picture::SaveRules& saveRules);

// Says on stderr that `outputPath` cannot be written, and why.
void ReportFailure(const std::string& outputPath, const std::string& reason);

// How many threads the picture work uses: the cores there are, within reason.
int WorkerThreads();

}  // namespace cli
