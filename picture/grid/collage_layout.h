#pragma once

#include <string_view>

#include "web/text.h"

namespace picture {

// Tolerance of the layout's two "is it whole" comparisons.
inline constexpr double WholeTolerance = 1e-7;
// Window and canvas widths and heights are clamped to 0..kMaxExtent.
inline constexpr int kMaxExtent = 32627;

// What the layout needs of the preview window and its canvas. Writes clamp to 0..kMaxExtent.
class CollageView {
  public:
    virtual ~CollageView() = default;

    virtual void WriteWindowWidth(int width) = 0;
    virtual int ReadWindowWidth() = 0;
    virtual void WriteWindowHeight(int height) = 0;
    virtual void WriteCanvasWidth(int width) = 0;
    virtual int ReadCanvasWidth() = 0;
    virtual void WriteCanvasHeight(int height) = 0;
    // Gives false when the canvas could not take the picture (out of memory); the layout then
    // draws nothing further.
    virtual bool DrawImage(int id, int x, int y, int width, int height) = 0;
};

// Sizes the window and canvas for `avatarIds` laid out `perRowText` to a row, each cell
// `sizeText` pixels square, and draws them row by row.
void LayoutCollage(std::string_view perRowText, std::string_view sizeText,
                   const web::TextList& avatarIds, CollageView& view);

}  // namespace picture
