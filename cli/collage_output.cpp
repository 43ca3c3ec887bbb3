#include "cli/collage_output.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/message_words.h"
#include "cli/translation.h"
#include "picture/canvas.h"
#include "picture/grid/canvas_view.h"
#include "picture/grid/collage_layout.h"
#include "picture/write/save_picture.h"

namespace cli {
namespace {

constexpr int kMaxThreads = 8;

// The preview's canvas, except that drawing is kept for later so the drawing can be spread over
// the cores once the layout has placed every cell.
class DeferredCanvasView : public picture::CanvasView {
  public:
    using CanvasView::CanvasView;

    bool DrawImage(int id, int x, int y, int width, int height) override {
        if (!CanTakePicture()) {
            return false;
        }
        calls_.push_back({id, x, y, width, height});
        return true;
    }

    const std::vector<picture::DrawCall>& Calls() const { return calls_; }

  private:
    std::vector<picture::DrawCall> calls_;
};

}  // namespace

void ReportFailure(const std::string& outputPath, const std::string& reason) {
    std::fprintf(stderr, "mosaro-collage: %s\n",
                 Formatted(_("cannot write %s: %s"), outputPath.c_str(), reason.c_str()).c_str());
}

int WriteWhileDrawing(picture::Canvas& canvas, DrawnRows& rows,
                      const std::function<void()>& drawAll, const std::string& outputPath,
                      const picture::PictureSettings& settings,
                      const picture::SaveRules& saveRules) {
    picture::WriteResult result;
    {
        std::jthread drawing;
        try {
            drawing = std::jthread(drawAll);
        } catch (const std::system_error&) {
            drawAll();  // no thread to be had: everything is drawn before the writing starts
        }
        result = picture::SavePictureReleasingCanvas(canvas, settings, outputPath, saveRules,
                                                     [&rows](int endRow) { rows.WaitFor(endRow); });
    }
    if (!result.ok) {
        const bool readOnly = result.reason == picture::kReadOnlyReason;
        ReportFailure(outputPath, readOnly ? ReadOnlyReason() : LibraryWords(result.reason));
        return 1;
    }
    return 0;
}

int WorkerThreads() {
    return std::clamp(int(std::thread::hardware_concurrency()), 1, kMaxThreads);
}

void DrawRegisteredImages(picture::Canvas& canvas, std::span<const picture::DrawCall> cells,
                          const std::function<void(std::int64_t)>& drawn, DrawnRows&) {
    picture::DrawImagesInBands(canvas, cells, WorkerThreads(), drawn);
}

int WriteCollage(const web::TextList& avatarIds, std::string_view perRowText,
                 std::string_view sizeText, const std::string& outputPath,
                 const picture::PictureSettings& settings, const picture::SaveRules& saveRules,
                 Progress& progress, const DrawCells& draw) {
    picture::Canvas canvas(picture::kFormCanvasWidth, picture::kFormCanvasHeight);
    DeferredCanvasView view(canvas);
    view.Clear();
    picture::LayoutCollage(perRowText, sizeText, avatarIds, view);
    if (!view.CanTakePicture()) {
        // The preview would show what fitted; a file that silently lacks most of the picture
        // would be a failure reported as success.
        ReportFailure(outputPath, _("the picture does not fit in memory"));
        return 1;
    }
    if (const std::string refusal = SizeRefusal(settings.format, canvas.Width(), canvas.Height());
        !refusal.empty()) {
        ReportFailure(outputPath, refusal);
        return 2;
    }

    progress.Status(WritingLine(outputPath, canvas.Width(), canvas.Height()));
    progress.Start(_("drawing"), std::int64_t(view.Calls().size()));
    // The encoder works on the rows drawn so far while the later ones are being drawn. The
    // canvas goes with this run: its memory is given back band by band as the picture is
    // encoded, so JPEG's and WebP's own whole-picture buffers take its place.
    DrawnRows rows(view.Calls(), canvas.Height());
    const auto drawAll = [&] {
        draw(
            canvas, view.Calls(), [&progress](std::int64_t drawn) { progress.Advance(drawn); },
            rows);
        rows.AllDone();
        progress.Finish();
    };
    return WriteWhileDrawing(canvas, rows, drawAll, outputPath, settings, saveRules);
}

}  // namespace cli
