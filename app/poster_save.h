#pragma once

// "另存为合影海报…": the group photo worth sharing, made from the members the preview shows:
// each name under its face, the default title above, a tenth of the face between the faces and
// round the picture, rounded faces and a drawn placeholder for a missing avatar.

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "harvest/member_record.h"
#include "picture/style/styled_layout.h"
#include "picture/write/picture_writer.h"
#include "picture/write/save_file.h"

namespace app {

// The poster's look for faces `faceSize` pixels square, `perRow` to a row, under `title`
// (UTF-8).
picture::CollageStyle PosterStyle(int faceSize, int perRow, std::string title);

// The members as the poster draws them: each name as the preview's tooltip shows it (the
// forum's percent-coded GBK made Unicode), in UTF-8, with its registered avatar.
std::vector<picture::StyledMember> PosterMembers(const std::vector<harvest::MemberRecord>& members);

// A poster laid out, ready to draw.
struct Poster {
    picture::CollageStyle style;
    std::vector<picture::StyledMember> members;
    picture::StyledLayout layout;
    // Empty, or a sentence for the person when the names and title will be drawn as boxes for
    // want of a font; shown before saving.
    QString fontWarning;
};

// Lays the poster out. Gives none when no picture can hold it or its canvas would take more
// than `budgetBytes`, and then says why in `refusal`, a sentence for the person.
std::optional<Poster> LayOutPoster(picture::CollageStyle style,
                                   std::vector<picture::StyledMember> members,
                                   std::uint64_t budgetBytes, QString& refusal);

// The format a poster is written in: JPEG for a name ending in .jpg or .jpeg, else PNG, as
// "另存为 PNG…" writes PNG whatever the name.
picture::PictureFormat PosterFormat(const std::string& nativePath);

// Draws the poster and saves it at `nativePath` the way the preview's pictures are saved:
// written beside the target and renamed over it, a read-only file refused, a FIFO that nothing
// reads failed at once. A canvas the memory cannot hold fails with ENOMEM, nothing written.
picture::WriteResult SavePoster(const Poster& poster, const std::string& nativePath);

}  // namespace app
