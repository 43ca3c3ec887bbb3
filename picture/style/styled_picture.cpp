#include "picture/style/styled_picture.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "picture/image_registry.h"
#include "picture/style/face_fit.h"
#include "picture/style/face_shape.h"
#include "picture/style/placeholder_face.h"

namespace picture {
namespace {

// Bands taller than this are split, so a picture of a few big rows still spreads over the
// threads and reaches the writer in pieces.
constexpr int kMaxBandRows = 512;

struct Band {
    int firstRow = 0;
    int endRow = 0;
};

// Names and title in dark grey on a light background, near white on a dark one.
Rgb TextColour(Rgb background) {
    const int luminance = 299 * background.red + 587 * background.green + 114 * background.blue;
    return luminance >= 128 * 1000 ? Rgb{0x33, 0x33, 0x33} : Rgb{0xF2, 0xF2, 0xF2};
}

// The bottom of everything a face draws: the face and its name.
int BottomOf(const StyledFace& face) {
    const int faceBottom = face.face.y + face.face.height;
    const int captionBottom = face.caption.y + face.caption.height;
    return face.caption.height > 0 ? std::max(faceBottom, captionBottom) : faceBottom;
}

// One band a row of faces, each beginning at the top of its row (the first also holds the top
// margin and the title, the last the bottom margin), tall ones split: the bands depend on the
// layout alone, never on the number of threads.
std::vector<Band> BandsOf(const StyledLayout& layout, int height) {
    std::vector<int> starts{0};
    for (const StyledFace& face : layout.faces) {
        if (face.face.y > starts.back() && face.face.y < height) {
            starts.push_back(face.face.y);
        }
    }
    starts.push_back(height);
    std::vector<Band> bands;
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        const int rows = starts[i + 1] - starts[i];
        const int pieces = (rows + kMaxBandRows - 1) / kMaxBandRows;
        for (int piece = 0; piece < pieces; ++piece) {
            bands.push_back({starts[i] + int(std::int64_t(rows) * piece / pieces),
                             starts[i] + int(std::int64_t(rows) * (piece + 1) / pieces)});
        }
    }
    return bands;
}

class StyledDrawing {
  public:
    StyledDrawing(Canvas& canvas, const StyledLayout& layout, const CollageStyle& style,
                  std::span<const StyledMember> members, const FacePictures& pictures)
        : canvas_(canvas),
          layout_(layout),
          style_(style),
          members_(members),
          pictures_(pictures),
          mask_(style.shape, FaceSize()),
          textColour_(TextColour(style.background)) {
        const int width = canvas.Width();
        backgroundRow_.resize(std::size_t(width) * 3);
        for (std::size_t i = 0; i < backgroundRow_.size(); i += 3) {
            backgroundRow_[i] = style.background.blue;
            backgroundRow_[i + 1] = style.background.green;
            backgroundRow_[i + 2] = style.background.red;
        }
        if (style.missing == MissingFace::Placeholder) {
            // Pictures acquired while drawing are not known to be there until then.
            const bool anyMissing = pictures.acquire != nullptr ||
                                    std::ranges::any_of(layout.faces, [&](const StyledFace& f) {
                                        return f.member >= members.size() ||
                                               members[f.member].imageId == 0 ||
                                               !FindImage(members[f.member].imageId);
                                    });
            if (anyMissing) {
                placeholder_.emplace(FaceSize());
            }
        }
    }

    void Draw(const Band& band) const {
        FillBackground(band);
        const int firstRow = band.firstRow;
        const int endRow = band.endRow;
        TextRenderer& text = TextRenderer::Shared();
        const PixelRect& title = layout_.titleBand;
        if (!layout_.titleLines.empty() && title.y < endRow && title.y + title.height > firstRow) {
            const int size = layout_.titlePixelSize;
            const int lineHeight = text.LineHeight(size);
            int top = title.y + (title.height - lineHeight * int(layout_.titleLines.size())) / 2;
            for (const std::string& line : layout_.titleLines) {
                const int x = title.x + (title.width - text.Measure(line, size)) / 2;
                text.Draw(canvas_, line, size, x, top, textColour_, firstRow, endRow);
                top += lineHeight;
            }
        }
        // Faces lie in rows top down, so those reaching into the band follow one another.
        const auto first = std::ranges::partition_point(
            layout_.faces, [&](const StyledFace& face) { return BottomOf(face) <= firstRow; });
        for (auto it = first; it != layout_.faces.end() && it->face.y < endRow; ++it) {
            DrawFace(*it, firstRow, endRow);
        }
    }

  private:
    int FaceSize() const {
        return layout_.faces.empty() ? std::max(style_.faceSize, 0)
                                     : layout_.faces.front().face.width;
    }

    std::uint8_t* Pixel(int x, int y) const { return canvas_.Row(y) + std::size_t(x) * 3; }

    // The band's rows in the background colour, except where faces will cover them.
    void FillBackground(const Band& band) const {
        const auto first = std::ranges::partition_point(layout_.faces, [&](const StyledFace& f) {
            return f.face.y + f.face.height <= band.firstRow;
        });
        for (int y = band.firstRow; y < band.endRow; ++y) {
            int filled = 0;
            for (auto it = first; it != layout_.faces.end() && it->face.y <= y; ++it) {
                const PixelRect& face = it->face;
                if (y >= face.y + face.height || face.x < filled) {
                    continue;
                }
                FillSpan(y, filled, std::min<int>(face.x, int(backgroundRow_.size() / 3)));
                filled = std::max(filled, face.x + face.width);
            }
            FillSpan(y, filled, int(backgroundRow_.size() / 3));
        }
    }

    void FillSpan(int y, int left, int right) const {
        if (left < right) {
            std::memcpy(Pixel(left, y), backgroundRow_.data() + std::size_t(left) * 3,
                        std::size_t(right - left) * 3);
        }
    }

    void DrawFace(const StyledFace& face, int firstRow, int endRow) const {
        const PixelRect& r = face.face;
        const int top = std::max(r.y, firstRow);
        const int bottom = std::min({r.y + r.height, endRow, canvas_.Height()});
        const int left = std::max(r.x, 0);
        const int right = std::min(r.x + r.width, canvas_.Width());
        if (top < bottom && left < right) {
            const int id = AcquirePicture(face.member);
            const bool shown = id != 0 && FindImage(id) != nullptr;
            if (shown) {
                DrawFittedFace(canvas_, id, r, style_.fit, style_.background, firstRow, endRow);
            }
            if (pictures_.acquire && pictures_.release) {
                pictures_.release(face.member, id);
            }
            for (int y = top; y < bottom; ++y) {
                if (!shown) {
                    DrawMissingRow(y - r.y, left - r.x, right - r.x, Pixel(left, y));
                }
                mask_.Apply(y - r.y, left - r.x, right - r.x, Pixel(r.x, y), style_.background);
            }
        }
        if (!face.captionText.empty()) {
            TextRenderer& text = TextRenderer::Shared();
            const PixelRect& c = face.caption;
            const int x =
                c.x + (c.width - text.Measure(face.captionText, layout_.namePixelSize)) / 2;
            text.Draw(canvas_, face.captionText, layout_.namePixelSize, x, c.y, textColour_,
                      firstRow, endRow);
        }
    }

    // The member's picture: its registered image, or the caller's when the caller gives them
    // as they are drawn (then released by the caller once drawn).
    int AcquirePicture(std::size_t member) const {
        if (pictures_.acquire) {
            return pictures_.acquire(member);
        }
        return member < members_.size() ? members_[member].imageId : 0;
    }

    void DrawMissingRow(int y, int left, int right, std::uint8_t* target) const {
        if (placeholder_) {
            placeholder_->CopyRow(y, left, right, target);
        } else {
            std::memset(target, 0xFF, std::size_t(right - left) * 3);
        }
    }

    Canvas& canvas_;
    const StyledLayout& layout_;
    const CollageStyle& style_;
    std::span<const StyledMember> members_;
    const FacePictures& pictures_;
    FaceMask mask_;
    Rgb textColour_;
    std::vector<std::uint8_t> backgroundRow_;
    std::optional<PlaceholderFace> placeholder_;
};

// Tells the writer of the bands finished at the top, in order, as threads finish them in any.
class FinishedBands {
  public:
    FinishedBands(std::span<const Band> bands, const std::function<void(int)>& rowsDone)
        : bands_(bands), done_(bands.size()), rowsDone_(rowsDone) {}

    void Finished(std::size_t band) {
        std::lock_guard lock(mutex_);
        done_[band] = true;
        std::size_t first = firstUndone_;
        while (firstUndone_ < done_.size() && done_[firstUndone_]) {
            ++firstUndone_;
        }
        if (firstUndone_ > first && rowsDone_) {
            rowsDone_(bands_[firstUndone_ - 1].endRow);
        }
    }

  private:
    std::span<const Band> bands_;
    std::mutex mutex_;
    std::vector<bool> done_;
    std::size_t firstUndone_ = 0;
    const std::function<void(int)>& rowsDone_;
};

}  // namespace

void DrawStyledPicture(Canvas& canvas, const StyledLayout& layout, const CollageStyle& style,
                       std::span<const StyledMember> members, int threads,
                       const std::function<void(int endRow)>& rowsDone,
                       const FacePictures& pictures) {
    // Bands cover the canvas's rows, which are the layout's unless the caller's canvas differs:
    // every row is then drawn and told done, so a writer waiting for the last never hangs.
    const std::vector<Band> bands = BandsOf(layout, canvas.Height());
    const StyledDrawing drawing(canvas, layout, style, members, pictures);
    FinishedBands finished(bands, rowsDone);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < bands.size(); i = next++) {
            drawing.Draw(bands[i]);
            finished.Finished(i);
        }
    };
    std::vector<std::jthread> workers;
    try {
        for (int t = 1; t < std::min<std::int64_t>(threads, std::int64_t(bands.size())); ++t) {
            workers.emplace_back(work);
        }
    } catch (const std::system_error&) {
        // Fewer threads than asked for: the bands are shared among those there are.
    }
    work();
}

}  // namespace picture
