#pragma once

// Whether the preview's picture for a layout can be made whole, asked before anything is sized
// or allocated for it: no side may pass the largest picture's, and its memory must be within
// what pictures may take. A layout that breaks either is refused, never cut.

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

// Why that picture is refused, in words for the person, with advice that holds every member
// within every limit: the largest avatar size at this number a row, or, where not even size 1
// fits, another number a row with its largest size. Empty when the picture fits.
QString PreviewRefusal(const web::Text& perRowText, const web::Text& sizeText,
                       const web::TextList& avatarIds, std::uint64_t budgetBytes);

}  // namespace app
