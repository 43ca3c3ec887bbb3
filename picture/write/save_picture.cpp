#include "picture/write/save_picture.h"

#include <utility>

namespace picture {
namespace {

// "贴吧合影" in GBK.
constexpr std::string_view kPictureNameSuffix = "\xCC\xF9\xB0\xC9\xBA\xCF\xD3\xB0";

// A picture the format cannot hold is refused before the file is touched.
WriteResult SaveInFormat(const Canvas& canvas, const PictureSettings& settings,
                         const std::string& path, const SaveRules& rules, const RowHooks& rows) {
    if (std::string refusal = PictureSizeRefusal(settings.format, canvas.Width(), canvas.Height());
        !refusal.empty()) {
        return {false, std::move(refusal)};
    }
    return SaveStreamed(
        path, [&](ByteSink& sink) { return WritePicture(canvas, settings, sink, rows); }, rules);
}

}  // namespace

WriteResult SaveCanvasPicture(const Canvas& canvas, const std::string& path,
                              const SaveRules& rules) {
    return SavePicture(canvas, PictureSettings{}, path, rules);
}

WriteResult SavePicture(const Canvas& canvas, const PictureSettings& settings,
                        const std::string& path, const SaveRules& rules) {
    return SaveInFormat(canvas, settings, path, rules, {});
}

WriteResult SavePictureReleasingCanvas(Canvas& canvas, const PictureSettings& settings,
                                       const std::string& path, const SaveRules& rules,
                                       const std::function<void(int endRow)>& waitForRows) {
    RowHooks rows;
    rows.needed = waitForRows;
    RowFollower* const follower = settings.follower;
    if (follower == nullptr) {
        rows.done = [&canvas](int firstRow, int endRow) { canvas.ReleaseRows(firstRow, endRow); };
        return SaveInFormat(canvas, settings, path, rules, rows);
    }
    rows.done = [follower](int firstRow, int endRow) { follower->RowsWritten(firstRow, endRow); };
    // The follower is done with the canvas before it goes, whatever way the save leaves.
    struct Ending {
        RowFollower* follower;
        bool written = false;
        ~Ending() { follower->End(written); }
    } ending{follower};
    follower->Begin(canvas);
    WriteResult result = SaveInFormat(canvas, settings, path, rules, rows);
    ending.written = result.ok;
    return result;
}

web::Text ProposedPictureName(std::string_view forumText) {
    web::Text name(forumText);
    // A "/" would make the name a path, and a NUL would end it early. Neither byte ever trails
    // a GBK lead byte, so each stands for itself.
    for (char& c : name) {
        if (c == '/' || c == '\0') {
            c = '_';
        }
    }
    name += kPictureNameSuffix;
    return name;
}

}  // namespace picture
