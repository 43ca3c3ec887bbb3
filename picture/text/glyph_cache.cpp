#include "picture/text/glyph_cache.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

// As for the avatars: the resampler's weight checks fire for ordinary ratios in debug builds.
#define STBIR_ASSERT(condition) ((void)0)
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb/stb_image_resize.h>

#include <algorithm>
#include <cmath>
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

// Pixels a glyph may reach from its origin: two ems round its advance (at most 16 ems of it)
// and two ems above and below the baseline. Real glyphs, swashes and stacked marks included,
// lie well inside; a hostile font's glyph thousands of ems wide or tall is cut to it, so that
// drawing it costs no more than a line's worth of pixels.
struct PixelBox {
    FT_Pos left = 0, bottom = 0, right = 0, top = 0;  // whole pixels, y upwards
    bool Empty() const { return left >= right || bottom >= top; }
};

PixelBox GlyphRoom(int pixelSize, FT_Pos advance) {
    const FT_Pos em = pixelSize;
    const FT_Pos reach = std::clamp<FT_Pos>((advance + 63) >> 6, 0, 16 * em);
    return {-2 * em, -2 * em, reach + 2 * em, 2 * em};
}

PixelBox InkBox(const FT_Outline& outline) {
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    return {box.xMin >> 6, box.yMin >> 6, (box.xMax + 63) >> 6, (box.yMax + 63) >> 6};
}

// Draws the part of the outline inside `clip` into `bitmap`, whatever the outline's size.
void RenderClipped(FT_GlyphSlot slot, const PixelBox& clip, GlyphBitmap& bitmap) {
    bitmap.width = int(clip.right - clip.left);
    bitmap.rows = int(clip.top - clip.bottom);
    bitmap.coverage.assign(std::size_t(bitmap.width) * bitmap.rows, 0);
    FT_Bitmap target{};
    target.rows = unsigned(bitmap.rows);
    target.width = unsigned(bitmap.width);
    target.pitch = bitmap.width;
    target.buffer = bitmap.coverage.data();
    target.num_grays = 256;
    target.pixel_mode = FT_PIXEL_MODE_GRAY;
    FT_Outline_Translate(&slot->outline, -clip.left * 64, -clip.bottom * 64);
    if (FT_Outline_Get_Bitmap(slot->library, &slot->outline, &target) != 0) {
        bitmap = {};
        return;
    }
    bitmap.left = int(clip.left);
    bitmap.top = int(clip.top);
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
    if (fonts_.Font(font).colour && FT_HAS_FIXED_SIZES(face)) {
        RenderColour(font, glyph, pixelSize, bitmap);
        return;
    }
    // Light hinting moves outlines only vertically, so the advances HarfBuzz gives still hold.
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) != 0 ||
        FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return;
    }
    const PixelBox room = GlyphRoom(pixelSize, face->glyph->advance.x);
    const PixelBox ink = InkBox(face->glyph->outline);
    if (ink.left < room.left || ink.bottom < room.bottom || ink.right > room.right ||
        ink.top > room.top) {
        const PixelBox clip{std::max(ink.left, room.left), std::max(ink.bottom, room.bottom),
                            std::min(ink.right, room.right), std::min(ink.top, room.top)};
        if (!clip.Empty()) {
            RenderClipped(face->glyph, clip, bitmap);
        }
        return;
    }
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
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

// Colour glyphs are pictures at a few fixed sizes: the one nearest above the type is chosen
// and scaled to it. Called with the FreeType lock held.
void GlyphCache::RenderColour(int font, std::uint32_t glyph, int pixelSize, GlyphBitmap& bitmap) {
    FT_Face face = fonts_.Font(font).face;
    int strike = 0;
    for (int i = 0; i < face->num_fixed_sizes; ++i) {
        const FT_Pos ppem = face->available_sizes[i].y_ppem;
        const FT_Pos chosen = face->available_sizes[strike].y_ppem;
        const FT_Pos wanted = FT_Pos(pixelSize) << 6;
        // The smallest at least as large as wanted, else the largest.
        if ((ppem >= wanted && (chosen < wanted || ppem < chosen)) ||
            (chosen < wanted && ppem > chosen)) {
            strike = i;
        }
    }
    if (FT_Select_Size(face, strike) != 0 || FT_Load_Glyph(face, glyph, FT_LOAD_COLOR) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_BITMAP) {
        return;
    }
    const FT_Bitmap& source = face->glyph->bitmap;
    const double ppem = double(face->available_sizes[strike].y_ppem) / 64;
    // A picture far larger than its size claims is a hostile font's: left out.
    if (source.pixel_mode != FT_PIXEL_MODE_BGRA || source.width == 0 || source.rows == 0 ||
        ppem < 1 || source.width > 4 * ppem || source.rows > 4 * ppem) {
        return;
    }
    const double scale = pixelSize / ppem;
    bitmap.colour = true;
    bitmap.width = std::max(1, int(std::lround(source.width * scale)));
    bitmap.rows = std::max(1, int(std::lround(source.rows * scale)));
    bitmap.left = int(std::lround(face->glyph->bitmap_left * scale));
    bitmap.top = int(std::lround(face->glyph->bitmap_top * scale));
    bitmap.coverage.assign(std::size_t(bitmap.width) * bitmap.rows * 4, 0);
    const unsigned char* first =
        source.pitch >= 0 ? source.buffer
                          : source.buffer + std::ptrdiff_t(source.rows - 1) * -source.pitch;
    stbir_resize_uint8_generic(first, int(source.width), int(source.rows), source.pitch,
                               bitmap.coverage.data(), bitmap.width, bitmap.rows, bitmap.width * 4,
                               4, 3, STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP,
                               STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_LINEAR, nullptr);
}

}  // namespace picture::text
