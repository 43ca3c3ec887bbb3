#include "picture/text/glyph_cache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace picture::text {
namespace {

// What a cached glyph costs beyond its pixels: the map's node and the bitmap's header.
constexpr std::size_t kEntryOverhead = 96;

std::uint64_t Key(int font, std::uint32_t glyph, int pixelSize) {
    return std::uint64_t(font) << 42 | std::uint64_t(pixelSize) << 32 | glyph;
}

}  // namespace

GlyphCache::GlyphCache(FontSet& fonts, std::size_t budgetBytes)
    : fonts_(fonts), budgetBytes_(budgetBytes) {}

const GlyphBitmap& GlyphCache::Get(int font, std::uint32_t glyph, int pixelSize,
                                   GlyphBitmap& scratch) {
    const std::uint64_t key = Key(font, glyph, pixelSize);
    {
        std::shared_lock reading(lock_);
        if (const auto found = glyphs_.find(key); found != glyphs_.end()) {
            return *found->second;
        }
    }
    auto bitmap = std::make_unique<GlyphBitmap>();
    Render(font, glyph, pixelSize, *bitmap);
    const std::size_t bytes = bitmap->coverage.size() + kEntryOverhead;
    std::unique_lock writing(lock_);
    if (const auto found = glyphs_.find(key); found != glyphs_.end()) {
        return *found->second;  // another thread drew it meanwhile
    }
    if (usedBytes_ + bytes > budgetBytes_) {
        scratch = std::move(*bitmap);
        return scratch;
    }
    usedBytes_ += bytes;
    return *glyphs_.emplace(key, std::move(bitmap)).first->second;
}

void GlyphCache::Render(int font, std::uint32_t glyph, int pixelSize, GlyphBitmap& bitmap) {
    bitmap = {};
    std::lock_guard freeType(fonts_.FreeTypeLock());
    FT_Face face = fonts_.Font(font).face;
    // Light hinting moves outlines only vertically, so the advances HarfBuzz gives still hold.
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) != 0 ||
        FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
        return;
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& source = slot->bitmap;
    if (source.pixel_mode != FT_PIXEL_MODE_GRAY || source.width == 0 || source.rows == 0) {
        return;
    }
    bitmap.left = slot->bitmap_left;
    bitmap.top = slot->bitmap_top;
    bitmap.width = int(source.width);
    bitmap.rows = int(source.rows);
    bitmap.coverage.resize(std::size_t(bitmap.width) * bitmap.rows);
    for (int y = 0; y < bitmap.rows; ++y) {
        const unsigned char* row =
            source.pitch >= 0 ? source.buffer + std::ptrdiff_t(y) * source.pitch
                              : source.buffer + std::ptrdiff_t(bitmap.rows - 1 - y) * -source.pitch;
        std::memcpy(bitmap.coverage.data() + std::size_t(y) * bitmap.width, row, bitmap.width);
    }
}

}  // namespace picture::text
