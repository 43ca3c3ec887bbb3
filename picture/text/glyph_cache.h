#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "picture/text/font_set.h"

namespace picture::text {

// A glyph drawn by FreeType, `width` x `rows`, its top-left corner `left` pixels right of the
// pen and `top` pixels above the baseline: 8-bit coverage, or for a colour glyph four bytes a
// pixel, blue, green, red and alpha, the colours premultiplied by alpha.
struct GlyphBitmap {
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    bool colour = false;
    std::vector<std::uint8_t> coverage;
};

// Glyph bitmaps, drawn once per font, glyph and pixel size and then shared by every line and
// thread. The cache holds at most `budgetBytes` of bitmaps; glyphs beyond it are drawn afresh
// each time, so memory stays bounded whatever sizes and scripts come along.
class GlyphCache {
  public:
    GlyphCache(FontSet& fonts, std::size_t budgetBytes);

    // The glyph's bitmap; `scratch` holds it when the cache is full. Valid as long as the cache
    // and `scratch` are.
    const GlyphBitmap& Get(int font, std::uint32_t glyph, int pixelSize, GlyphBitmap& scratch);

  private:
    void Render(int font, std::uint32_t glyph, int pixelSize, GlyphBitmap& bitmap);
    void RenderColour(int font, std::uint32_t glyph, int pixelSize, GlyphBitmap& bitmap);

    FontSet& fonts_;
    const std::size_t budgetBytes_;
    std::shared_mutex lock_;  // guards the two below
    std::unordered_map<std::uint64_t, std::unique_ptr<const GlyphBitmap>> glyphs_;
    std::size_t usedBytes_ = 0;
};

}  // namespace picture::text
