/*
 * Takes a mosaic from the choice of its target to the saved file. ChooseMosaicTarget gives a path,
 * and LoadMosaicTarget reads that file whole and decodes it into a shared image.
 * LayOutMosaicPicture sets the look and the layout and refuses sizes beyond the picture limit or
 * the memory budget. SaveMosaic then reads each face's colours, places the faces, draws them onto
 * a canvas and writes it. The look holds a raw pointer to the target, which stays valid because
 * the shared pointer is kept beside it in MosaicPicture.
 */
#include "app/mosaic_save.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <span>
#include <thread>

#include "app/poster_save.h"
#include "app/preview_fit.h"
#include "picture/canvas.h"
#include "picture/decode/image_format.h"
#include "picture/grid/collage_layout.h"
#include "picture/mosaic/mosaic_target.h"
#include "picture/write/save_picture.h"

namespace app {

namespace {

// The formats the avatars may have are those a target may have.
const QString kTargetFilter =
    QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.ico *.cur *.pcx);;所有文件 (*)");

// A file read whole is kept to this: a target larger than this is no photograph but a mistake.
constexpr qint64 kMaxTargetBytes = qint64(256) << 20;

int Threads() {
    // hardware_concurrency may report 0 when it is not known, so at least one thread is asked for.
    return std::max(int(std::thread::hardware_concurrency()), 1);
}

}  // namespace

QString ChooseMosaicTarget(QWidget* owner) {
    QFileDialog box(owner, QStringLiteral("选择拼图的目标图片"));
    box.setAcceptMode(QFileDialog::AcceptOpen);
    box.setFileMode(QFileDialog::ExistingFile);
    box.setNameFilter(kTargetFilter);
    if (box.exec() != QDialog::Accepted) {
        return {};
    }
    const QStringList files = box.selectedFiles();
    // Cancelling, or a dialog that hands back no name, gives an empty string, which means no
    // target was chosen.
    return files.isEmpty() || files.first().isEmpty() ? QString()
                                                      : QFileInfo(files.first()).absoluteFilePath();
}

std::shared_ptr<const picture::Image> LoadMosaicTarget(const std::string& nativePath,
                                                       const QString& shownPath, QString& refusal) {
    // Every refusal starts with the file's path, in native separators, on a line of its own,
    // followed by the reason.
    const QString named = QDir::toNativeSeparators(shownPath) + QLatin1Char('\n');
    QFile file(QFile::decodeName(nativePath.c_str()));
    if (!file.open(QIODevice::ReadOnly)) {
        refusal = named + QStringLiteral("无法读取这个文件。");
        return nullptr;
    }
    // Checked before readAll, so a huge file is never read into memory; the limit is 256 MiB.
    if (file.size() > kMaxTargetBytes) {
        refusal = named + QStringLiteral("文件太大，不像是一张图片。");
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    const std::span<const std::uint8_t> data(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    auto target = std::make_shared<picture::Image>();
    std::string why;
    if (!picture::mosaic::LoadTarget(data, *target, why)) {
        // The picture library's reason is in English; the window speaks Chinese.
        refusal =
            named + (picture::decode::SniffFormat(data) == picture::decode::ImageFormat::kUnknown
                         ? QStringLiteral("这个文件不是能读取的图片。")
                         : QStringLiteral("图片已损坏，或者太大，本机内存放不下。"));
        return nullptr;
    }
    return target;
}

std::optional<MosaicPicture> LayOutMosaicPicture(std::shared_ptr<const picture::Image> target,
                                                 const std::vector<harvest::MemberRecord>& members,
                                                 int faceSize, std::uint64_t budgetBytes,
                                                 QString& refusal) {
    MosaicPicture mosaic;
    mosaic.target = std::move(target);
    for (const harvest::MemberRecord& member : members) {
        mosaic.imageIds.push_back(member.id);
    }
    picture::mosaic::MosaicLook& look = mosaic.look;
    // Taken after the move, so it points at the image this MosaicPicture keeps alive.
    look.target = mosaic.target.get();
    look.help = picture::mosaic::kDefaultColourHelp;
    // A face size of 0 or below is drawn as 1 pixel.
    look.size = std::max(faceSize, 1);
    look.missing = picture::MissingFace::Placeholder;  // as the poster draws it

    const QString tooLarge = QStringLiteral("头像拼图太大，无法保存：");
    const std::optional<picture::mosaic::MosaicLayout> layout =
        picture::mosaic::LayOutMosaic(look, members.size());
    // The products are taken in 64 bits, so a large grid cannot overflow int before the extent
    // check. When there is no layout, both stay 0, which the check refuses.
    const std::int64_t width = layout ? std::int64_t(layout->grid.columns) * look.size : 0;
    const std::int64_t height = layout ? std::int64_t(layout->grid.rows) * look.size : 0;
    if (!layout || width < 1 || height < 1 || width > picture::kMaxExtent ||
        height > picture::kMaxExtent) {
        refusal =
            tooLarge + QStringLiteral("拼图的宽或高会超过 %1 像素。请减小头像尺寸，预览后再保存。")
                           .arg(picture::kMaxExtent);
        return std::nullopt;
    }
    // As the canvas keeps it: BGR rows padded to four bytes.
    const std::uint64_t bytes =
        ((std::uint64_t(width) * 3 + 3) & ~std::uint64_t(3)) * std::uint64_t(height);
    if (bytes > budgetBytes) {
        refusal = tooLarge +
                  QStringLiteral("拼图将有 %1 x %2 像素，需要 %3 内存，超过了本机能给图片的 %4。")
                      .arg(width)
                      .arg(height)
                      .arg(MemoryAmount(bytes), MemoryAmount(budgetBytes));
        return std::nullopt;
    }
    mosaic.layout = *layout;
    return mosaic;
}

picture::WriteResult SaveMosaic(const MosaicPicture& mosaic, const std::string& nativePath) {
    namespace pm = picture::mosaic;
    const pm::MosaicFaces faces{
        .count = mosaic.imageIds.size(),
        .acquire = [&](std::size_t member) { return mosaic.imageIds[member]; }};
    const pm::ReadFaces read = pm::ReadFaceColours(mosaic.look, faces, Threads(), {});
    const pm::MosaicPlan plan = pm::PlaceFaces(mosaic.look, mosaic.layout, read);
    const int size = mosaic.look.size;
    // The canvas starts at one pixel and grows through Resize, so a size the memory cannot hold
    // shows as Resize returning false. That becomes an ENOMEM result with nothing written.
    picture::Canvas canvas(1, 1);
    if (!canvas.Resize(plan.grid.columns * size, plan.grid.rows * size)) {
        return {.ok = false, .reason = "no memory for the mosaic's canvas", .error = ENOMEM};
    }
    pm::DrawMosaic(canvas, mosaic.look, plan, read, faces, pm::MosaicCells(plan.grid, size),
                   Threads(), {});
    // PosterFormat picks the format from the name's ending, the same way the poster's save does.
    return picture::SavePicture(canvas, {.format = PosterFormat(nativePath)}, nativePath,
                                {.waitForReader = false});
}

}  // namespace app
