#pragma once

// "另存为头像拼图…": the members the preview shows as the faces of a chosen target picture,
// every member once, each face the preview's size, with the mosaic's usual colour help.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harvest/member_record.h"
#include "picture/image.h"
#include "picture/mosaic/mosaic_drawing.h"
#include "picture/write/picture_writer.h"

class QWidget;

namespace app {

// Asks for the target picture in a dialog over `owner`; the chosen file's full path, or empty
// when none was chosen.
QString ChooseMosaicTarget(QWidget* owner);

// Reads the target picture at `nativePath`; none when it is no picture we read, and then says
// why in `refusal`, a sentence for the person.
std::shared_ptr<const picture::Image> LoadMosaicTarget(const std::string& nativePath,
                                                       const QString& shownPath, QString& refusal);

// A mosaic laid out, ready to place and draw.
struct MosaicPicture {
    std::shared_ptr<const picture::Image> target;
    std::vector<int> imageIds;  // each member's registered avatar
    picture::mosaic::MosaicLook look;
    picture::mosaic::MosaicLayout layout;
};

// Lays the mosaic of `members`' faces, `faceSize` pixels square, over `target` out. Gives none
// when no picture can hold it or its canvas would take more than `budgetBytes`, and then says
// why in `refusal`.
std::optional<MosaicPicture> LayOutMosaicPicture(std::shared_ptr<const picture::Image> target,
                                                 const std::vector<harvest::MemberRecord>& members,
                                                 int faceSize, std::uint64_t budgetBytes,
                                                 QString& refusal);

// Places and draws the mosaic and saves it at `nativePath` as the poster is saved: JPEG for a
// name ending in .jpg or .jpeg, else PNG, written beside the target and renamed over it, a
// read-only file refused, a FIFO that nothing reads failed at once. A canvas the memory cannot
// hold fails with ENOMEM, nothing written.
picture::WriteResult SaveMosaic(const MosaicPicture& mosaic, const std::string& nativePath);

}  // namespace app
