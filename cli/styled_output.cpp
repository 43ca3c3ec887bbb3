/*
 * Writes a laid-out styled collage to a file and maps the outcome to an exit status. The checks
 * run cheapest first: the format's size limit, then whether the canvas could be allocated, then
 * notes about fonts and a cut title. Only after them does SaveStyledPicture draw and write, with a
 * row callback that drives the progress bar.
 */
#include "cli/styled_output.h"

#include <cstdio>

#include "cli/collage_output.h"
#include "cli/message_words.h"
#include "cli/translation.h"
#include "picture/canvas.h"
#include "picture/style/save_styled_picture.h"
#include "picture/text/text_renderer.h"

namespace cli {

int WriteStyledCollage(const picture::StyledLayout& layout, const picture::CollageStyle& style,
                       std::span<const picture::StyledMember> members,
                       const std::string& outputPath, const picture::PictureSettings& settings,
                       const picture::SaveRules& saveRules, Progress& progress,
                       const picture::FacePictures& pictures) {
    const auto failure = [&outputPath](const std::string& reason) {
        ReportFailure(outputPath, reason);
    };
    if (const std::string refusal = SizeRefusal(settings.format, layout.width, layout.height);
        !refusal.empty()) {
        failure(refusal);
        return 2;
    }
    picture::Canvas canvas(layout.width, layout.height);
    // The canvas is checked by its sides after construction: sides that do not match the layout
    // are taken as a failed allocation.
    if (canvas.Width() != layout.width || canvas.Height() != layout.height) {
        failure(_("the picture does not fit in memory"));
        return 1;
    }

    // Names and a title drawn as boxes are worth a word, quiet or not.
    if (style.names || !layout.titleText.empty()) {
        // Fonts are asked about only when text will be drawn, as names or as a title.
        if (const std::string warning = picture::TextRenderer::Shared().FontWarning();
            !warning.empty()) {
            progress.Note("mosaro-collage: " + LibraryWords(warning));
        }
    }
    if (layout.titleCut) {
        progress.Note("mosaro-collage: " +
                      Formatted(_("the title is too long for the picture's width even on two "
                                  "lines; drawn cut: %s"),
                                layout.titleText.c_str()));
    }
    progress.Status(WritingLine(outputPath, layout.width, layout.height));
    progress.Start(_("drawing"), std::int64_t(layout.faces.size()));
    // Faces are counted done as the rows below them are.
    std::size_t counted = 0;
    const picture::WriteResult result = picture::SaveStyledPicture(
        canvas, layout, style, members, WorkerThreads(), settings, outputPath, saveRules,
        [&](int endRow) {
            // The callback walks layout.faces in order from where it last stopped and halts at the
            // first face whose bottom lies below endRow. With bottoms 100, 100 and 200 and endRow
            // 150, it advances by 2, and the third face is counted on a later call.
            const std::size_t before = counted;
            while (counted < layout.faces.size() &&
                   layout.faces[counted].face.y + layout.faces[counted].face.height <= endRow) {
                ++counted;
            }
            progress.Advance(std::int64_t(counted - before));
        },
        pictures);
    progress.Finish();
    if (!result.ok) {
        // The library's read-only reason gets the tool's own words; any other reason is passed
        // through LibraryWords.
        const bool readOnly = result.reason == picture::kReadOnlyReason;
        failure(readOnly ? ReadOnlyReason() : LibraryWords(result.reason));
        return 1;
    }
    return 0;
}

}  // namespace cli
