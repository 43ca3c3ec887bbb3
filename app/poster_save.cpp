/*
 * Builds a group poster from the preview's members. PosterStyle fixes the look and PosterMembers
 * turns member records into named faces. LayOutPoster measures the layout and refuses it with a
 * Chinese sentence in `refusal` when the layout fails or its canvas would pass the memory budget.
 * Otherwise it returns a Poster that SavePoster later draws on a fresh canvas and writes. Callers
 * therefore go style and members, then LayOutPoster, then SavePoster with the Poster it gave.
 */
#include "app/poster_save.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include "app/member_texts.h"
#include "app/preview_fit.h"
#include "picture/canvas.h"
#include "picture/grid/collage_layout.h"
#include "picture/style/save_styled_picture.h"
#include "picture/text/text_renderer.h"

namespace app {

picture::CollageStyle PosterStyle(int faceSize, int perRow, std::string title) {
    // Integer division sets both gap and margin: faceSize 64 gives 6 pixels, and any faceSize
    // below 10 gives none.
    const int spacing = faceSize / 10;
    return {.faceSize = faceSize,
            .perRow = perRow,
            .names = true,
            .title = std::move(title),
            .gap = spacing,
            .margin = spacing,
            .shape = picture::FaceShape::Rounded,
            .missing = picture::MissingFace::Placeholder,
            .fit = picture::FaceFit::Cover,
            .align = picture::RowAlign::Centre};
}

std::vector<picture::StyledMember> PosterMembers(
    const std::vector<harvest::MemberRecord>& members) {
    std::vector<picture::StyledMember> styled;
    styled.reserve(members.size());
    for (const harvest::MemberRecord& member : members) {
        // The face drawn is the image registered under the member's own id, and the name is the
        // same text the tooltip uses.
        styled.push_back({.name = MemberDisplayName(member).toStdString(), .imageId = member.id});
    }
    return styled;
}

std::optional<Poster> LayOutPoster(picture::CollageStyle style,
                                   std::vector<picture::StyledMember> members,
                                   std::uint64_t budgetBytes, QString& refusal) {
    const QString tooLarge = QStringLiteral("合影海报太大，无法保存：");
    std::string why;
    picture::StyledLayout layout = picture::LayOutStyled(style, members, why);
    // Any reason from the library, or a width or height below 1, is refused. The library's text is
    // set aside for a sentence that names only kMaxExtent.
    if (!why.empty() || layout.width < 1 || layout.height < 1) {
        // The picture library's reason names sizes in English; the window speaks Chinese.
        refusal =
            tooLarge + QStringLiteral("海报的宽或高会超过 %1 像素。请减小头像尺寸，预览后再保存。")
                           .arg(picture::kMaxExtent);
        return std::nullopt;
    }
    // As the canvas keeps it: BGR rows padded to four bytes.
    const std::uint64_t bytes =
        ((std::uint64_t(layout.width) * 3 + 3) & ~std::uint64_t(3)) * std::uint64_t(layout.height);
    // Traced: width 101 gives 303 row bytes, rounded up to 304, and with height 50 that is 15200
    // bytes. The arithmetic is in 64 bits, so large sides do not overflow before the comparison.
    if (bytes > budgetBytes) {
        refusal = tooLarge +
                  QStringLiteral("海报将有 %1 x %2 像素，需要 %3 内存，超过了本机能给图片的 %4。")
                      .arg(layout.width)
                      .arg(layout.height)
                      .arg(MemoryAmount(bytes), MemoryAmount(budgetBytes));
        return std::nullopt;
    }
    QString fontWarning;
    // A missing font does not stop the poster; the warning only travels in the Poster to be shown
    // before saving.
    if (!picture::TextRenderer::Shared().FontWarning().empty()) {
        fontWarning = QStringLiteral(
            "没有找到含中文字符的字体，海报上的会员名和标题会画成方框。请安装 "
            "fonts-wqy-microhei。");
    }
    return Poster{std::move(style), std::move(members), std::move(layout), std::move(fontWarning)};
}

picture::PictureFormat PosterFormat(const std::string& nativePath) {
    // Any other format the name suggests is written as PNG.
    return picture::FormatFromFileName(nativePath) == picture::PictureFormat::Jpeg
               ? picture::PictureFormat::Jpeg
               : picture::PictureFormat::Png;
}

picture::WriteResult SavePoster(const Poster& poster, const std::string& nativePath) {
    // The canvas starts at 1 x 1 and is then resized, so a failed allocation shows up as Resize's
    // false result and returns ENOMEM before any file is touched.
    picture::Canvas canvas(1, 1);
    if (!canvas.Resize(poster.layout.width, poster.layout.height)) {
        return {.ok = false, .reason = "no memory for the poster's canvas", .error = ENOMEM};
    }
    // hardware_concurrency may report 0 when unknown; the max keeps at least one drawing thread.
    const int threads = std::max(int(std::thread::hardware_concurrency()), 1);
    return picture::SaveStyledPicture(canvas, poster.layout, poster.style, poster.members, threads,
                                      {.format = PosterFormat(nativePath)}, nativePath,
                                      {.waitForReader = false});
}

}  // namespace app
