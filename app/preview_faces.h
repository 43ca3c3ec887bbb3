#pragma once

#include "web/text.h"

namespace app {

// The largest face a preview can show on this machine's screens bounds the copy of each avatar
// the harvest keeps: a side of the largest screen, in device pixels.
void SetLargestFaceFromScreens();

// Makes the harvested avatars of `avatarIds` ready at the cell size `sizeText` gives, decoded
// anew from what the harvest kept, several at once, before the preview draws them.
void PrepareAvatarFaces(const web::TextList& avatarIds, const web::Text& sizeText);

}  // namespace app
