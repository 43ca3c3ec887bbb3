#include "cli/styled_output.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "cli/collage_output.h"
#include "picture/canvas.h"
#include "picture/save_picture.h"

namespace cli {
namespace {

// The rows of the picture drawn so far, for the writer that follows the drawing.
class RowGate {
  public:
    void Open(int endRow) {
        {
            const std::lock_guard lock(mutex_);
            open_ = std::max(open_, endRow);
        }
        opened_.notify_all();
    }
    void WaitFor(int endRow) {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [&] { return open_ >= endRow; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable opened_;
    int open_ = 0;
};

}  // namespace

int WriteStyledCollage(const picture::StyledLayout& layout, const picture::CollageStyle& style,
                       std::span<const picture::StyledMember> members,
                       const std::string& outputPath, const picture::PictureSettings& settings,
                       const picture::SaveRules& saveRules, Progress& progress,
                       const picture::FacePictures& pictures) {
    const auto failure = [&outputPath](const std::string& reason) {
        std::fprintf(stderr, "mosaro-collage: cannot write %s: %s\n", outputPath.c_str(),
                     reason.c_str());
    };
    if (const std::string refusal =
            picture::PictureSizeRefusal(settings.format, layout.width, layout.height);
        !refusal.empty()) {
        failure(refusal);
        return 2;
    }
    picture::Canvas canvas(layout.width, layout.height);
    if (canvas.Width() != layout.width || canvas.Height() != layout.height) {
        failure("the picture does not fit in memory");
        return 1;
    }

    progress.Status("writing " + outputPath + " (" + std::to_string(layout.width) + " x " +
                    std::to_string(layout.height) + ")");
    progress.Start("drawing", std::int64_t(layout.faces.size()));
    RowGate gate;
    const auto drawAll = [&] {
        // Faces are counted done as the rows below them are.
        std::size_t counted = 0;
        picture::DrawStyledPicture(
            canvas, layout, style, members, WorkerThreads(),
            [&](int endRow) {
                const std::size_t before = counted;
                while (counted < layout.faces.size() &&
                       layout.faces[counted].face.y + layout.faces[counted].face.height <= endRow) {
                    ++counted;
                }
                progress.Advance(std::int64_t(counted - before));
                gate.Open(endRow);
            },
            pictures);
        gate.Open(layout.height);
        progress.Finish();
    };
    picture::WriteResult result;
    {
        std::jthread drawing;
        try {
            drawing = std::jthread(drawAll);
        } catch (const std::system_error&) {
            drawAll();  // no thread to be had: everything is drawn before the writing starts
        }
        result = picture::SavePictureReleasingCanvas(canvas, settings, outputPath, saveRules,
                                                     [&gate](int endRow) { gate.WaitFor(endRow); });
    }
    if (!result.ok) {
        const bool readOnly = result.reason == picture::kReadOnlyReason;
        failure(result.reason + (readOnly ? " (--force replaces it)" : ""));
        return 1;
    }
    return 0;
}

}  // namespace cli
