#include "picture/text/text_renderer.h"

#include <hb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "picture/text/font_set.h"
#include "picture/text/glyph_cache.h"
#include "picture/text/utf8.h"

namespace picture {
namespace {

using text::FontSet;

// Longer text is cut before shaping: no line drawn under a face holds more.
constexpr std::size_t kMaxCodePoints = 1024;
// Sizes beyond this are drawn at this size: a glyph's bitmap stays small.
constexpr int kMaxPixelSize = 400;
// Memory for glyph bitmaps kept between calls; past it glyphs are drawn afresh.
constexpr std::size_t kGlyphBudgetBytes = std::size_t(16) << 20;
constexpr std::string_view kEllipsis = "\u2026";
constexpr std::string_view kEmojiSelector = "\uFE0F";
constexpr int kBoxFont = -1;
// Lines each thread keeps shaped, and the longest text (in bytes) kept.
constexpr std::size_t kRecentLines = 32;
constexpr std::size_t kRecentLineBytes = 160;

int ClampSize(int pixelSize) {
    return std::min(pixelSize, kMaxPixelSize);
}

// 26.6 fixed point (1/64 pixel) to whole pixels.
int RoundPixels(std::int64_t value) {
    return int((value + 32) >> 6);
}
int CeilPixels(std::int64_t value) {
    return int((value + 63) >> 6);
}

// value / 255 rounded, for value up to 255 * 255, without a division.
std::uint8_t DivideBy255(unsigned value) {
    value += 128;
    return std::uint8_t((value + (value >> 8)) >> 8);
}

// Characters that take no room and need no glyph: when no font holds them they are left out
// rather than drawn as boxes.
bool IsDefaultIgnorable(char32_t c) {
    return c == 0x00AD || c == 0x034F || c == 0x180E || (c >= 0x200B && c <= 0x200D) ||
           (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF || (c >= 0xFE00 && c <= 0xFE0F) ||
           (c >= 0x180B && c <= 0x180D) || (c >= 0xE0000 && c <= 0xE0FFF);
}

bool IsMark(hb_unicode_funcs_t* unicode, char32_t c) {
    const hb_unicode_general_category_t category = hb_unicode_general_category(unicode, c);
    return category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

bool IsRealScript(hb_script_t script) {
    return script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED &&
           script != HB_SCRIPT_UNKNOWN;
}

// A glyph placed on the line, in 1/64 pixels from the line's start and baseline (y upwards).
// `cluster` is the byte offset in the cleaned text of the characters it stands for.
struct PlacedGlyph {
    int font = kBoxFont;
    std::uint32_t glyph = 0;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t advance = 0;
    std::uint32_t cluster = 0;
};

struct ShapedLine {
    std::vector<PlacedGlyph> glyphs;
    std::int64_t advance = 0;
    int Width() const { return CeilPixels(advance); }
};

// One character of the cleaned text with the font that draws it.
struct Item {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    int font = kBoxFont;
    hb_script_t script = HB_SCRIPT_COMMON;
};

struct BufferDeleter {
    void operator()(hb_buffer_t* buffer) const { hb_buffer_destroy(buffer); }
};

hb_buffer_t* ThreadBuffer() {
    thread_local std::unique_ptr<hb_buffer_t, BufferDeleter> buffer(hb_buffer_create());
    return buffer.get();
}

}  // namespace

struct TextRenderer::Fonts {
    FontSet set;
    text::GlyphCache glyphs{set, kGlyphBudgetBytes};

    // Ascent and descent of a line in whole pixels, from the primary font.
    int Ascent(int size) {
        const int font = set.PrimaryFont();
        if (font == FontSet::kNoFont) {
            return (size * 4 + 4) / 5;
        }
        const text::LoadedFont& metrics = set.Font(font);
        return int((std::int64_t(metrics.ascender) * size + metrics.unitsPerEm - 1) /
                   metrics.unitsPerEm);
    }
    int Descent(int size) {
        const int font = set.PrimaryFont();
        if (font == FontSet::kNoFont) {
            return (size + 4) / 5;
        }
        const text::LoadedFont& metrics = set.Font(font);
        return int((std::int64_t(metrics.descender) * size + metrics.unitsPerEm - 1) /
                   metrics.unitsPerEm);
    }
    static std::int64_t BoxAdvance(int size) {
        return std::int64_t(std::max(2, (size * 3 + 2) / 5)) * 64;
    }

    std::vector<Item> Itemize(std::string_view cleaned);
    ShapedLine Shape(std::string_view cleaned, int size);
    const ShapedLine& ShapeRecent(std::string_view utf8, int size);
    void ShapeRun(std::string_view cleaned, const Item* first, const Item* end, int size,
                  ShapedLine& line);
    std::size_t CutsFitting(std::string_view cleaned,
                            const std::vector<std::pair<std::uint32_t, std::int64_t>>& cuts,
                            std::string_view suffix, int size, int maxWidth);
};

// The same caption is measured and drawn several times (once per band of rows it touches):
// each thread keeps its last few short lines shaped. Valid until the thread's next call.
const ShapedLine& TextRenderer::Fonts::ShapeRecent(std::string_view utf8, int size) {
    struct Recent {
        int size = 0;
        std::string text;
        ShapedLine line;
    };
    thread_local std::array<Recent, kRecentLines> recent;
    thread_local ShapedLine longLine;
    if (utf8.size() > kRecentLineBytes) {
        longLine = Shape(CleanText(utf8, kMaxCodePoints), size);
        return longLine;
    }
    Recent& slot = recent[(std::hash<std::string_view>()(utf8) + std::size_t(size)) % kRecentLines];
    if (slot.size != size || slot.text != utf8) {
        slot.line = Shape(CleanText(utf8, kMaxCodePoints), size);
        slot.text.assign(utf8);
        slot.size = size;
    }
    return slot.line;
}

// Each character gets the first font that holds it; marks and joiners stay in their base's font
// when it holds them, so a cluster is shaped in one piece.
std::vector<Item> TextRenderer::Fonts::Itemize(std::string_view cleaned) {
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    std::vector<Item> items;
    for (std::size_t position = 0; position < cleaned.size();) {
        const text::DecodedCharacter next = text::DecodeUtf8(cleaned, position);
        Item item{std::uint32_t(position), std::uint32_t(next.length), kBoxFont,
                  hb_unicode_script(unicode, next.codePoint)};
        position += next.length;
        const bool ignorable = IsDefaultIgnorable(next.codePoint);
        const int previous = items.empty() ? kBoxFont : items.back().font;
        if ((ignorable || IsMark(unicode, next.codePoint)) && previous != kBoxFont &&
            (ignorable || set.Holds(previous, next.codePoint))) {
            item.font = previous;
        } else {
            // The emoji selector after a character asks for its colour picture.
            const bool asEmoji = cleaned.substr(position).starts_with(kEmojiSelector);
            item.font = set.FontFor(next.codePoint, asEmoji);
        }
        if (item.font == kBoxFont && ignorable) {
            continue;
        }
        items.push_back(item);
    }
    return items;
}

ShapedLine TextRenderer::Fonts::Shape(std::string_view cleaned, int size) {
    ShapedLine line;
    const std::vector<Item> items = Itemize(cleaned);
    line.glyphs.reserve(items.size());
    // Runs of one font and one script (characters common to all scripts join either).
    for (std::size_t start = 0; start < items.size();) {
        hb_script_t script = items[start].script;
        std::size_t end = start + 1;
        for (; end < items.size() && items[end].font == items[start].font; ++end) {
            if (IsRealScript(items[end].script)) {
                if (IsRealScript(script) && items[end].script != script) {
                    break;
                }
                script = items[end].script;
            }
        }
        ShapeRun(cleaned, items.data() + start, items.data() + end, size, line);
        start = end;
    }
    return line;
}

void TextRenderer::Fonts::ShapeRun(std::string_view cleaned, const Item* first, const Item* end,
                                   int size, ShapedLine& line) {
    const std::int64_t box = BoxAdvance(size);
    const auto addBox = [&](std::uint32_t cluster) {
        line.glyphs.push_back({kBoxFont, 0, line.advance, 0, box, cluster});
        line.advance += box;
    };
    if (first->font == kBoxFont) {
        for (const Item* item = first; item != end; ++item) {
            addBox(item->offset);
        }
        return;
    }
    const text::LoadedFont& font = set.Font(first->font);
    hb_buffer_t* buffer = ThreadBuffer();
    hb_buffer_clear_contents(buffer);
    const std::uint32_t runStart = first->offset;
    const std::uint32_t runEnd = (end - 1)->offset + (end - 1)->length;
    // The whole line is the context, so joining scripts join across font changes.
    hb_buffer_add_utf8(buffer, cleaned.data(), int(cleaned.size()), runStart,
                       int(runEnd - runStart));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font.shaper, buffer, nullptr, 0);

    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    const auto scale = [&](hb_position_t units) {
        return std::int64_t(units) * size * 64 / font.unitsPerEm;
    };
    for (unsigned i = 0; i < count; ++i) {
        if (infos[i].codepoint == 0) {
            addBox(infos[i].cluster);  // the font maps the character to nothing
            continue;
        }
        const std::int64_t advance = scale(positions[i].x_advance);
        line.glyphs.push_back({first->font, infos[i].codepoint,
                               line.advance + scale(positions[i].x_offset),
                               scale(positions[i].y_offset), advance, infos[i].cluster});
        line.advance += advance;
    }
}

TextRenderer& TextRenderer::Shared() {
    // Never destroyed: other threads may still be drawing while the process ends.
    static TextRenderer* const renderer = new TextRenderer();
    return *renderer;
}

TextRenderer::TextRenderer() : fonts_(new Fonts()) {}

TextRenderer::~TextRenderer() {
    delete fonts_;
}

std::string TextRenderer::FontWarning() {
    if (fonts_->set.Empty()) {
        return "no usable font is installed: every name and title is drawn as boxes (install "
               "fonts-wqy-microhei)";
    }
    if (fonts_->set.HoldsChinese()) {
        return {};
    }
    return "no installed font holds Chinese characters: they are drawn as boxes (install "
           "fonts-wqy-microhei)";
}

int TextRenderer::LineHeight(int pixelSize) {
    if (pixelSize < 1) {
        return 0;
    }
    const int size = ClampSize(pixelSize);
    return fonts_->Ascent(size) + fonts_->Descent(size);
}

int TextRenderer::Measure(std::string_view utf8, int pixelSize) {
    if (pixelSize < 1) {
        return 0;
    }
    return fonts_->ShapeRecent(utf8, ClampSize(pixelSize)).Width();
}

namespace {

// The places a shaped text may be cut: the starts of its clusters (a character with its marks,
// a ligature) after the first, each with the width of everything before it (1/64 pixels).
std::vector<std::pair<std::uint32_t, std::int64_t>> CutsOf(const ShapedLine& line) {
    std::vector<std::pair<std::uint32_t, std::int64_t>> clusters;
    clusters.reserve(line.glyphs.size());
    for (const PlacedGlyph& glyph : line.glyphs) {
        clusters.emplace_back(glyph.cluster, glyph.advance);
    }
    std::sort(clusters.begin(), clusters.end());
    std::vector<std::pair<std::uint32_t, std::int64_t>> cuts;
    std::int64_t before = 0;
    for (const auto& [cluster, advance] : clusters) {
        if (cluster > 0 && (cuts.empty() || cuts.back().first != cluster)) {
            cuts.emplace_back(cluster, before);
        }
        before += advance;
    }
    return cuts;
}

// The text's start before cut `count` (none: nothing), trailing spaces dropped.
std::string_view StartBefore(std::string_view cleaned,
                             const std::vector<std::pair<std::uint32_t, std::int64_t>>& cuts,
                             std::size_t count) {
    std::string_view start = cleaned.substr(0, count ? cuts[count - 1].first : 0);
    while (!start.empty() && start.back() == ' ') {
        start.remove_suffix(1);
    }
    return start;
}

}  // namespace

// The most cuts whose start, with `suffix` after it, fits `maxWidth`: the estimate from the
// advances, checked by shaping what it gives (kerning and ligatures at the cut may differ);
// when it does not fit, a search over the shorter starts. Cut 0 (the suffix alone) is taken
// to fit.
std::size_t TextRenderer::Fonts::CutsFitting(
    std::string_view cleaned, const std::vector<std::pair<std::uint32_t, std::int64_t>>& cuts,
    std::string_view suffix, int size, int maxWidth) {
    const std::int64_t room =
        std::int64_t(maxWidth - (suffix.empty() ? 0 : ShapeRecent(suffix, size).Width())) * 64;
    const std::size_t count = std::upper_bound(cuts.begin(), cuts.end(), room,
                                               [](std::int64_t limit, const auto& cutAt) {
                                                   return limit < cutAt.second;
                                               }) -
                              cuts.begin();
    const auto fits = [&](std::size_t n) {
        return Shape(std::string(StartBefore(cleaned, cuts, n)) + std::string(suffix), size)
                   .Width() <= maxWidth;
    };
    if (fits(count)) {
        return count;
    }
    std::size_t low = 0;       // fits
    std::size_t high = count;  // does not fit
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        (fits(middle) ? low : high) = middle;
    }
    return low;
}

std::string TextRenderer::FitToWidth(std::string_view utf8, int pixelSize, int maxWidth) {
    if (pixelSize < 1 || maxWidth < 1) {
        return {};
    }
    const int size = ClampSize(pixelSize);
    // One character more than is kept tells whether the text was cut already.
    std::string cleaned = CleanText(utf8, kMaxCodePoints + 1);
    const bool cut = CleanText(cleaned, kMaxCodePoints).size() < cleaned.size();
    if (cut) {
        cleaned = CleanText(cleaned, kMaxCodePoints);
    }
    if (cleaned.empty()) {
        return {};
    }
    const ShapedLine line = fonts_->Shape(cleaned, size);
    if (!cut && line.Width() <= maxWidth) {
        return cleaned;
    }
    if (fonts_->ShapeRecent(kEllipsis, size).Width() > maxWidth) {
        return {};
    }
    const auto cuts = CutsOf(line);
    const std::size_t count = fonts_->CutsFitting(cleaned, cuts, kEllipsis, size, maxWidth);
    return std::string(StartBefore(cleaned, cuts, count)) + std::string(kEllipsis);
}

std::pair<std::string, std::string> TextRenderer::SplitToWidth(std::string_view utf8, int pixelSize,
                                                               int maxWidth) {
    std::string whole = CleanText(utf8, std::string_view::npos);
    if (pixelSize < 1 || maxWidth < 1) {
        return {std::string(), std::move(whole)};
    }
    const int size = ClampSize(pixelSize);
    // No line holds more than the shaped characters.
    const std::string cleaned = CleanText(whole, kMaxCodePoints);
    const ShapedLine line = fonts_->Shape(cleaned, size);
    std::size_t end = cleaned.size();
    if (line.Width() > maxWidth || cleaned.size() < whole.size()) {
        const auto cuts = CutsOf(line);
        std::size_t count = fonts_->CutsFitting(cleaned, cuts, {}, size, maxWidth);
        // Between words when a space lies in the second half of what fits.
        for (std::size_t n = count; n > 0 && cuts[n - 1].first > cuts[count - 1].first / 2; --n) {
            if (cleaned[cuts[n - 1].first - 1] == ' ') {
                count = n;
                break;
            }
        }
        end = count ? cuts[count - 1].first : 0;
    }
    std::string_view first = std::string_view(cleaned).substr(0, end);
    while (!first.empty() && first.back() == ' ') {
        first.remove_suffix(1);
    }
    std::string_view rest = std::string_view(whole).substr(end);
    while (!rest.empty() && rest.front() == ' ') {
        rest.remove_prefix(1);
    }
    return {std::string(first), std::string(rest)};
}

void TextRenderer::Draw(Canvas& canvas, std::string_view utf8, int pixelSize, int x, int top,
                        Rgb colour, int firstRow, int endRow) {
    if (pixelSize < 1) {
        return;
    }
    const int size = ClampSize(pixelSize);
    const int ascent = fonts_->Ascent(size);
    const int baseline = top + ascent;
    // Nothing outside the line's box, the band and the canvas is touched.
    const int rowStart = std::max({firstRow, top, 0});
    const int rowEnd = std::min({endRow, top + ascent + fonts_->Descent(size), canvas.Height()});
    if (rowStart >= rowEnd) {
        return;
    }
    const ShapedLine& line = fonts_->ShapeRecent(utf8, size);
    const int columnStart = std::max(x, 0);
    const int columnEnd = std::min(std::int64_t(canvas.Width()), std::int64_t(x) + line.Width());
    if (columnStart >= columnEnd) {
        return;
    }
    const auto pixel = [&](int column, int row) {
        return canvas.Row(row) + std::size_t(column) * 3;
    };
    const auto blend = [&](int column, int row, unsigned coverage) {
        std::uint8_t* p = pixel(column, row);
        if (coverage == 255) {
            p[0] = colour.blue;
            p[1] = colour.green;
            p[2] = colour.red;
            return;
        }
        const unsigned keep = 255 - coverage;
        p[0] = DivideBy255(p[0] * keep + colour.blue * coverage);
        p[1] = DivideBy255(p[1] * keep + colour.green * coverage);
        p[2] = DivideBy255(p[2] * keep + colour.red * coverage);
    };
    const auto fill = [&](int left, int upper, int right, int lower) {
        for (int row = std::max(upper, rowStart); row < std::min(lower, rowEnd); ++row) {
            for (int column = std::max(left, columnStart); column < std::min(right, columnEnd);
                 ++column) {
                blend(column, row, 255);
            }
        }
    };

    text::GlyphBitmap scratch;
    for (const PlacedGlyph& placed : line.glyphs) {
        const int penX = x + RoundPixels(placed.x);
        if (placed.font == kBoxFont) {
            // An outlined box where a character no font holds would be.
            const int advance = RoundPixels(placed.advance);
            const int stroke = std::max(1, size / 16);
            const int left = penX + std::max(1, advance / 8);
            const int right = penX + advance - std::max(1, advance / 8);
            const int upper = baseline - std::max(stroke * 2, ascent * 4 / 5);
            const int lower = baseline;
            fill(left, upper, right, upper + stroke);
            fill(left, lower - stroke, right, lower);
            fill(left, upper, left + stroke, lower);
            fill(right - stroke, upper, right, lower);
            continue;
        }
        const text::GlyphBitmap& bitmap =
            fonts_->glyphs.Get(placed.font, placed.glyph, size, scratch);
        const int glyphLeft = penX + bitmap.left;
        const int glyphTop = baseline - RoundPixels(placed.y) - bitmap.top;
        const int fromRow = std::max(rowStart, glyphTop);
        const int toRow = std::min(rowEnd, glyphTop + bitmap.rows);
        const int fromColumn = std::max(columnStart, glyphLeft);
        const int toColumn = std::min(columnEnd, glyphLeft + bitmap.width);
        if (bitmap.colour) {
            for (int row = fromRow; row < toRow; ++row) {
                const std::uint8_t* source =
                    bitmap.coverage.data() + std::size_t(row - glyphTop) * bitmap.width * 4;
                for (int column = fromColumn; column < toColumn; ++column) {
                    const std::uint8_t* s = source + std::size_t(column - glyphLeft) * 4;
                    if (s[3] != 0) {
                        std::uint8_t* p = pixel(column, row);
                        const unsigned keep = 255u - s[3];
                        for (int channel = 0; channel < 3; ++channel) {
                            p[channel] = std::uint8_t(std::min(
                                255u, unsigned(s[channel]) + DivideBy255(p[channel] * keep)));
                        }
                    }
                }
            }
            continue;
        }
        for (int row = fromRow; row < toRow; ++row) {
            const std::uint8_t* coverage =
                bitmap.coverage.data() + std::size_t(row - glyphTop) * bitmap.width;
            for (int column = fromColumn; column < toColumn; ++column) {
                if (const unsigned c = coverage[column - glyphLeft]; c != 0) {
                    blend(column, row, c);
                }
            }
        }
    }
}

}  // namespace picture
