#include "cli/styled_output.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "cli/collage_output.h"
#include "picture/canvas.h"
#include "picture/image_registry.h"
#include "picture/save_picture.h"
#include "picture/styled_picture.h"

namespace cli {
namespace {

// Faces loaded and drawn together when avatars are loaded as they are drawn: enough to keep
// every thread busy, few enough that their pictures take little memory.
constexpr std::size_t kFacesPerBand = 128;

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

// Calls `work(i)` for i in [0, count) on up to `threads` threads.
void ForEachIndex(std::size_t count, int threads, const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    const auto run = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            work(i);
        }
    };
    std::vector<std::jthread> helpers;
    for (int t = 1; t < threads && std::size_t(t) < count; ++t) {
        try {
            helpers.emplace_back(run);
        } catch (const std::system_error&) {
            break;  // fewer threads do the same work
        }
    }
    run();
}

// A band of whole rows of faces: faces [firstFace, endFace) and canvas rows [top, bottom).
struct Band {
    std::size_t firstFace = 0, endFace = 0;
    int top = 0, bottom = 0;
};

// Cuts the picture between rows of faces, at the top of a row's faces, so that every face with
// its caption lies within one band and the title within the first.
std::vector<Band> Bands(const picture::StyledLayout& layout) {
    const std::size_t facesPerRow = std::size_t(std::max(layout.perRow, 1));
    const std::size_t rowsPerBand = std::max<std::size_t>(1, kFacesPerBand / facesPerRow);
    std::vector<Band> bands;
    Band band;
    std::size_t rows = 0;
    for (std::size_t i = 0; i < layout.faces.size(); ++i) {
        const bool newRow = i == 0 || layout.faces[i].face.y != layout.faces[i - 1].face.y;
        if (newRow && ++rows > rowsPerBand) {
            band.endFace = i;
            band.bottom = layout.faces[i].face.y;
            bands.push_back(band);
            band = {i, i, band.bottom, 0};
            rows = 1;
        }
    }
    band.endFace = layout.faces.size();
    band.bottom = layout.height;
    bands.push_back(band);
    return bands;
}

// The part of the layout within the band, moved up to the band's top.
picture::StyledLayout BandLayout(const picture::StyledLayout& layout, const Band& band) {
    picture::StyledLayout part;
    part.width = layout.width;
    part.height = band.bottom - band.top;
    part.perRow = layout.perRow;
    part.titlePixelSize = layout.titlePixelSize;
    part.namePixelSize = layout.namePixelSize;
    if (band.top == 0) {
        part.titleBand = layout.titleBand;
        part.titleText = layout.titleText;
    }
    part.faces.assign(layout.faces.begin() + std::ptrdiff_t(band.firstFace),
                      layout.faces.begin() + std::ptrdiff_t(band.endFace));
    for (picture::StyledFace& face : part.faces) {
        face.face.y -= band.top;
        face.caption.y -= band.top;
    }
    return part;
}

// Draws the picture band by band, loading each band's avatars first and releasing them after,
// and copies each band into the picture's canvas, which the writer may then take.
void DrawLoadingBands(picture::Canvas& canvas, const picture::StyledLayout& layout,
                      const picture::CollageStyle& style,
                      std::vector<picture::StyledMember>& members, const LoadFace& loadFace,
                      Progress& progress, RowGate& gate) {
    const int threads = WorkerThreads();
    std::unique_ptr<picture::Canvas> bandCanvas;
    for (const Band& band : Bands(layout)) {
        const std::span<const picture::StyledFace> faces(layout.faces.data() + band.firstFace,
                                                         band.endFace - band.firstFace);
        ForEachIndex(faces.size(), threads, [&](std::size_t i) { loadFace(faces[i], members); });
        const int height = band.bottom - band.top;
        if (!bandCanvas || bandCanvas->Height() != height) {
            bandCanvas.reset();
            bandCanvas = std::make_unique<picture::Canvas>(layout.width, height);
        }
        picture::DrawStyledPicture(*bandCanvas, BandLayout(layout, band), style, members, threads);
        for (const picture::StyledFace& face : faces) {
            picture::UnloadImage(std::exchange(members[face.member].imageId, 0));
        }
        // The canvas is this run's own: writing its rows is what the writer waits for.
        for (int y = 0; y < height; ++y) {
            std::memcpy(const_cast<std::uint8_t*>(canvas.Row(band.top + y)), bandCanvas->Row(y),
                        std::size_t(canvas.Stride()));
        }
        gate.Open(band.bottom);
        progress.Advance(std::int64_t(faces.size()));
    }
}

}  // namespace

int WriteStyledCollage(const picture::StyledLayout& layout, const picture::CollageStyle& style,
                       std::vector<picture::StyledMember>& members, const std::string& outputPath,
                       const picture::PictureSettings& settings,
                       const picture::SaveRules& saveRules, Progress& progress,
                       const LoadFace& loadFace) {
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
        if (loadFace) {
            DrawLoadingBands(canvas, layout, style, members, loadFace, progress, gate);
        } else {
            // Faces are counted done as the rows below them are.
            std::size_t counted = 0;
            picture::DrawStyledPicture(
                canvas, layout, style, members, WorkerThreads(), [&](int endRow) {
                    const std::size_t before = counted;
                    while (counted < layout.faces.size() &&
                           layout.faces[counted].face.y + layout.faces[counted].face.height <=
                               endRow) {
                        ++counted;
                    }
                    progress.Advance(std::int64_t(counted - before));
                    gate.Open(endRow);
                });
        }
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
