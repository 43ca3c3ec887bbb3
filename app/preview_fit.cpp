#include "app/preview_fit.h"

#include <algorithm>
#include <optional>
#include <string>

#include "picture/grid/bmp_picture.h"
#include "picture/grid/collage_layout.h"

namespace app {
namespace {

constexpr std::int64_t kMaxSide = picture::kMaxExtent;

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

std::uint64_t PictureBytes(std::int64_t width, std::int64_t height) {
    return picture::CanvasPictureSize(int(std::max<std::int64_t>(width, 1)),
                                      int(std::max<std::int64_t>(height, 1))) -
           picture::kCanvasPictureHeaderSize;
}

// The whole grid of `count` members, `perRow` to a row of cells `size` square, before any
// limit; only for a number a row and a size of at least 1 (the others draw no visible grid).
struct Grid {
    std::int64_t count = 0;
    std::int64_t perRow = 1;
    std::int64_t size = 1;

    std::int64_t Rows() const { return (count + perRow - 1) / perRow; }
    // Both far below the int64 range: a number a row and a size hold at most 31 bits, the
    // rows at most the count.
    std::int64_t Width() const { return perRow * size; }
    std::int64_t Height() const { return Rows() * size; }
    bool WithinSides() const { return Width() <= kMaxSide && Height() <= kMaxSide; }
    bool Fits(std::uint64_t budget) const {
        return WithinSides() && PictureBytes(Width(), Height()) <= budget;
    }
};

// The largest size below `tooLarge` at which `count` members `perRow` to a row fit every limit;
// none when not even 1 does. Both sides and the bytes grow with the size: the sizes that fit
// are those below a bound.
std::optional<std::int64_t> LargestFittingSize(std::int64_t count, std::int64_t perRow,
                                               std::int64_t tooLarge, std::uint64_t budget) {
    const auto fits = [&](std::int64_t size) { return Grid{count, perRow, size}.Fits(budget); };
    std::int64_t fitting = 0;  // the largest size known to fit (0: none yet)
    tooLarge = std::min(tooLarge, kMaxSide + 1);
    while (tooLarge - fitting > 1) {
        const std::int64_t middle = fitting + (tooLarge - fitting) / 2;
        (fits(middle) ? fitting : tooLarge) = middle;
    }
    return fitting >= 1 ? std::optional(fitting) : std::nullopt;
}

// What to do instead: the largest size at the chosen number a row; where none fits, the number
// nearest to it that makes rows neither wider nor more than a picture holds, with its largest
// size.
QString Advice(std::int64_t count, std::int64_t perRow, std::int64_t size, std::uint64_t budget) {
    if (const auto most = LargestFittingSize(count, perRow, size, budget)) {
        return QStringLiteral("每行 %1 个头像时，头像尺寸最大 %2。").arg(perRow).arg(*most);
    }
    const std::int64_t fewest = (count + kMaxSide - 1) / kMaxSide;
    const std::int64_t other =
        std::clamp(perRow, fewest, std::max(std::min(kMaxSide, count), fewest));
    if (other != perRow) {
        if (const auto most = LargestFittingSize(count, other, kMaxSide + 1, budget)) {
            return QStringLiteral(
                       "每行 %1 个头像时，头像尺寸为 1 也放不下；每行 %2 个头像时，头像尺寸最大 "
                       "%3。")
                .arg(perRow)
                .arg(other)
                .arg(*most);
        }
    }
    return QStringLiteral("每行 %1 个头像时，头像尺寸为 1 也放不下，%2 位会员的图片本机放不下。")
        .arg(perRow)
        .arg(count);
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
    const std::int64_t perRow = web::TextToInt(perRowText);
    const std::int64_t size = web::TextToInt(sizeText);
    const auto count = std::int64_t(avatarIds.size());
    if (perRow < 1 || size < 1 || count < 1) {
        // No visible grid: at most the canvas the layout keeps for it, within the sides.
        const MeasuredView asked = Measure(perRowText, sizeText, avatarIds);
        if (asked.CanvasBytes() <= budgetBytes) {
            return {};
        }
        return QStringLiteral("预览图片将有 %1 x %2 像素，需要 %3 内存，超过了本机能给图片的 %4。")
            .arg(asked.Width())
            .arg(asked.Height())
            .arg(MemoryAmount(asked.CanvasBytes()), MemoryAmount(budgetBytes));
    }
    const Grid asked{count, perRow, size};
    if (asked.Fits(budgetBytes)) {
        return {};
    }
    const QString why =
        asked.WithinSides()
            ? QStringLiteral("预览图片将有 %1 x %2 像素，需要 %3 内存，超过了本机能给图片的 %4。")
                  .arg(asked.Width())
                  .arg(asked.Height())
                  .arg(MemoryAmount(PictureBytes(asked.Width(), asked.Height())),
                       MemoryAmount(budgetBytes))
            : QStringLiteral(
                  "预览图片将有 %1 x %2 像素，图片的宽和高最多 %3 像素，"
                  "放不下全部 %4 位会员。")
                  .arg(asked.Width())
                  .arg(asked.Height())
                  .arg(kMaxSide)
                  .arg(count);
    return why + QLatin1Char('\n') + Advice(count, perRow, size, budgetBytes);
}

}  // namespace app
