#include "picture/style/save_styled_picture.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "picture/write/save_picture.h"

namespace picture {
namespace {

// The rows drawn so far, for the writer that follows the drawing down the picture.
class DrawnRows {
  public:
    void Drawn(int endRow) {
        {
            const std::lock_guard lock(mutex_);
            drawn_ = std::max(drawn_, endRow);
        }
        changed_.notify_all();
    }
    void WaitFor(int endRow) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return drawn_ >= endRow; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int drawn_ = 0;
};

}  // namespace

WriteResult SaveStyledPicture(Canvas& canvas, const StyledLayout& layout, const CollageStyle& style,
                              std::span<const StyledMember> members, int threads,
                              const PictureSettings& settings, const std::string& path,
                              const SaveRules& rules,
                              const std::function<void(int endRow)>& rowsDone,
                              const FacePictures& pictures) {
    DrawnRows rows;
    const auto drawAll = [&] {
        DrawStyledPicture(
            canvas, layout, style, members, threads,
            [&](int endRow) {
                if (rowsDone) {
                    rowsDone(endRow);
                }
                rows.Drawn(endRow);
            },
            pictures);
        rows.Drawn(canvas.Height());
    };
    // A failed write returns early; the drawing still ends (joined) before the canvas goes.
    std::jthread drawing;
    try {
        drawing = std::jthread(drawAll);
    } catch (const std::system_error&) {
        drawAll();  // no thread to be had: everything is drawn before the writing starts
    }
    return SavePictureReleasingCanvas(canvas, settings, path, rules,
                                      [&rows](int endRow) { rows.WaitFor(endRow); });
}

}  // namespace picture
