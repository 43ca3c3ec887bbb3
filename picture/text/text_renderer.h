#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "picture/canvas.h"

namespace picture {

// A colour as 8-bit red, green and blue.
struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Lines of text drawn on a canvas: for each character the font fontconfig finds for it (a CJK
// font first, so Chinese names are drawn in one face), shaped with HarfBuzz and drawn
// anti-aliased with FreeType. Characters no installed font holds are drawn as a visible box.
// Every call cleans its text first (CleanText). Glyph bitmaps are cached once per font, glyph
// and size, never per line. Safe from any thread.
class TextRenderer {
  public:
    // The one renderer of the process; fonts are looked up on first use.
    static TextRenderer& Shared();

    // Empty, or a one-line warning when no installed font holds Chinese characters (they are
    // then drawn as boxes).
    std::string FontWarning();
    // The height of a line at `pixelSize` (ascent plus descent), in pixels.
    int LineHeight(int pixelSize);
    // The width the text takes at `pixelSize`, in pixels.
    int Measure(std::string_view utf8, int pixelSize);
    // The text as it is drawn within `maxWidth` pixels (UTF-8): the whole cleaned text when it
    // fits, else its longest start that fits with "…" after it, measured in pixels; empty when
    // not even "…" fits.
    std::string FitToWidth(std::string_view utf8, int pixelSize, int maxWidth);
    // The cleaned text broken where a line `maxWidth` pixels wide ends: its longest start that
    // fits (ending at a space when one lies in the second half of it), and the rest, without
    // the spaces at the break. The rest is empty when the whole text fits.
    std::pair<std::string, std::string> SplitToWidth(std::string_view utf8, int pixelSize,
                                                     int maxWidth);
    // Draws the text in `colour` over what the canvas holds, the line's box starting at (x, top)
    // and LineHeight(pixelSize) tall; only rows firstRow..endRow-1 are touched, so bands of
    // rows can be drawn by different threads with the same result. Clipped at the edges.
    void Draw(Canvas& canvas, std::string_view utf8, int pixelSize, int x, int top, Rgb colour,
              int firstRow, int endRow);

  private:
    TextRenderer();
    ~TextRenderer();
    struct Fonts;
    Fonts* fonts_;
};

// The text as it may be shaped (UTF-8): invalid sequences become U+FFFD, control characters
// (C0, C1, DEL) and the bidi embedding, override and isolate marks are removed, and at most
// `maxCodePoints` code points are kept.
std::string CleanText(std::string_view utf8, std::size_t maxCodePoints = 1024);

}  // namespace picture
