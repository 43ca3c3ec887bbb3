#pragma once

// Whether the preview's canvas for a layout fits in the memory pictures may take, asked before
// anything is sized or allocated for it.

#include <QString>
#include <cstdint>

#include "web/text.h"

namespace app {

// The canvas bytes the preview would need for `avatarIds` laid out `perRowText` to a row, each
// cell `sizeText` square, exactly as the layout sizes it.
std::uint64_t PreviewCanvasBytes(const web::Text& perRowText, const web::Text& sizeText,
                                 const web::TextList& avatarIds);

// An amount of memory as the person reads it: "12.5 MB", "1.2 GB".
QString MemoryAmount(std::uint64_t bytes);

// Why that canvas is refused, in words for the person, naming the largest avatar size that
// fits at this number a row; empty when its bytes are within `budgetBytes`.
QString PreviewRefusal(const web::Text& perRowText, const web::Text& sizeText,
                       const web::TextList& avatarIds, std::uint64_t budgetBytes);

}  // namespace app
