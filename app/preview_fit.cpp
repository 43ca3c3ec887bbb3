#include "app/preview_fit.h"

#include <algorithm>
#include <string>

#include "picture/grid/bmp_picture.h"
#include "picture/grid/collage_layout.h"

namespace app {
namespace {

// Takes the layout's sizes as the preview window would, clamped alike, and stops it at the
// first avatar: nothing is drawn or allocated.
class MeasuredView : public picture::CollageView {
  public:
    void WriteWindowWidth(int width) override { windowWidth_ = Clamped(width); }
    int ReadWindowWidth() override { return windowWidth_; }
    void WriteWindowHeight(int) override {}
    void WriteCanvasWidth(int width) override { canvasWidth_ = Clamped(width); }
    int ReadCanvasWidth() override { return canvasWidth_; }
    void WriteCanvasHeight(int height) override { canvasHeight_ = Clamped(height); }
    bool DrawImage(int, int, int, int, int) override { return false; }

    // The memory picture's size, at least 1 x 1 as the canvas keeps it, and its bytes.
    int Width() const { return std::max(canvasWidth_, 1); }
    int Height() const { return std::max(canvasHeight_, 1); }
    std::uint64_t CanvasBytes() const {
        return picture::CanvasPictureSize(Width(), Height()) - picture::kCanvasPictureHeaderSize;
    }

  private:
    static int Clamped(int extent) { return std::clamp(extent, 0, picture::kMaxExtent); }

    int windowWidth_ = 0;
    int canvasWidth_ = 0;
    int canvasHeight_ = 0;
};

MeasuredView Measure(const web::Text& perRowText, const web::Text& sizeText,
                     const web::TextList& avatarIds) {
    MeasuredView view;
    picture::LayoutCollage(perRowText, sizeText, avatarIds, view);
    return view;
}

}  // namespace

QString MemoryAmount(std::uint64_t bytes) {
    constexpr double kMiB = 1024.0 * 1024.0;
    const double mebibytes = double(bytes) / kMiB;
    return mebibytes >= 1024.0 ? QStringLiteral("%1 GB").arg(mebibytes / 1024.0, 0, 'f', 1)
                               : QStringLiteral("%1 MB").arg(mebibytes, 0, 'f', 1);
}

std::uint64_t PreviewCanvasBytes(const web::Text& perRowText, const web::Text& sizeText,
                                 const web::TextList& avatarIds) {
    return Measure(perRowText, sizeText, avatarIds).CanvasBytes();
}

QString PreviewRefusal(const web::Text& perRowText, const web::Text& sizeText,
                       const web::TextList& avatarIds, std::uint64_t budgetBytes) {
    const MeasuredView asked = Measure(perRowText, sizeText, avatarIds);
    if (asked.CanvasBytes() <= budgetBytes) {
        return {};
    }
    // Both sides of the canvas grow with the avatar size, never shrink: the sizes that fit are
    // the ones below some bound.
    const auto fits = [&](int size) {
        return PreviewCanvasBytes(perRowText, std::to_string(size), avatarIds) <= budgetBytes;
    };
    int fitting = 0;  // the largest size known to fit (0: none yet)
    int tooLarge = std::max(web::TextToInt(sizeText), 1);
    while (tooLarge - fitting > 1) {
        const int middle = fitting + (tooLarge - fitting) / 2;
        (fits(middle) ? fitting : tooLarge) = middle;
    }
    const QString perRow = QString::number(web::TextToInt(perRowText));
    const QString advice =
        fitting >= 1
            ? QStringLiteral("每行 %1 个头像时，头像尺寸最大 %2。").arg(perRow).arg(fitting)
            : QStringLiteral("每行 %1 个头像时，头像尺寸为 1 也放不下，请增加每行头像个数。")
                  .arg(perRow);
    return QStringLiteral("预览图片将有 %1 x %2 像素，需要 %3 内存，超过了本机能给图片的 %4。\n%5")
        .arg(asked.Width())
        .arg(asked.Height())
        .arg(MemoryAmount(asked.CanvasBytes()), MemoryAmount(budgetBytes), advice);
}

}  // namespace app
