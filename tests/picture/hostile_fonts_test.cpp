// Fonts that lie about their sizes (made by make_hostile_fonts.py): glyphs a thousand ems
// wide and tall, and an ascender of 32767 units at 16 to the em. Run by ctest with a fontconfig
// setup that offers them; MOSARO_HOSTILE_FONTS says which.
#include <gtest/gtest.h>
#include <hb.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "picture/style/styled_layout.h"
#include "picture/text/font_set.h"
#include "picture/text/glyph_cache.h"
#include "picture/text/text_renderer.h"

namespace picture {
namespace {

constexpr Rgb kInk{20, 40, 200};

// Whether the ctest entry offers the font `which`, and the font was made (it needs fontTools).
bool Offered(std::string_view which) {
    const char* offered = std::getenv("MOSARO_HOSTILE_FONTS");
    const char* config = std::getenv("FONTCONFIG_FILE");
    if (!offered || which != offered || !config) {
        return false;
    }
    const std::filesystem::path font =
        std::filesystem::path(config).parent_path() / which / (std::string(which) + ".ttf");
    return std::filesystem::exists(font);
}

bool IsInk(const Canvas& canvas, int x, int y) {
    const std::uint8_t* p = canvas.Row(y) + std::size_t(x) * 3;
    return p[0] == kInk.blue && p[1] == kInk.green && p[2] == kInk.red;
}

bool IsWhite(const Canvas& canvas, int x, int y) {
    const std::uint8_t* p = canvas.Row(y) + std::size_t(x) * 3;
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
}

// A glyph reaching a thousand ems every way is drawn only as far as a line could show it.
TEST(HugeGlyphFont, GlyphBitmapsStayNearTheType) {
    if (!Offered("huge")) {
        GTEST_SKIP() << "needs the hostile fonts and the fontconfig setup of its ctest entry";
    }
    text::FontSet fonts;
    const int font = fonts.FontFor(0xE000);
    ASSERT_NE(font, text::FontSet::kNoFont);
    hb_codepoint_t glyph = 0;
    ASSERT_TRUE(hb_font_get_nominal_glyph(fonts.Font(font).shaper, 0xE000, &glyph));
    text::GlyphCache cache(fonts, std::size_t(64) << 20);
    for (const int size : {11, 28, 48, 400}) {
        text::GlyphBitmap scratch;
        const text::GlyphBitmap& bitmap = cache.Get(font, glyph, size, scratch);
        EXPECT_LE(bitmap.width, 20 * size) << size;
        EXPECT_LE(bitmap.rows, 4 * size) << size;
        if (size == 400) {
            continue;  // past the coordinates FreeType draws at all: bounded is all there is
        }
        // Still drawn where it is seen: solid round the pen and the baseline.
        ASSERT_GT(bitmap.width, 0) << size;
        const int x = -bitmap.left, y = bitmap.top - 1;
        ASSERT_TRUE(x >= 0 && x < bitmap.width && y >= 0 && y < bitmap.rows) << size;
        EXPECT_EQ(bitmap.coverage[std::size_t(y) * bitmap.width + x], 255) << size;
    }
}

// Names of private-use characters (the GBK byte 0xFF decodes to one) fill their line's box in
// the private font and nothing beyond it.
TEST(HugeGlyphFont, NamesFillTheirLineAndNoMore) {
    if (!Offered("huge")) {
        GTEST_SKIP() << "needs the hostile fonts and the fontconfig setup of its ctest entry";
    }
    TextRenderer& text = TextRenderer::Shared();
    for (const int size : {14, 28}) {
        const std::string name = "\uE000\uE001\uE002";
        const int width = text.Measure(name, size);
        const int height = text.LineHeight(size);
        ASSERT_GT(width, 0);
        Canvas canvas(width + 40, height + 40);
        text.Draw(canvas, name, size, 20, 20, kInk, 0, canvas.Height());
        for (int y = 0; y < canvas.Height(); ++y) {
            for (int x = 0; x < canvas.Width(); ++x) {
                const bool inLine = x >= 20 && x < 20 + width && y >= 20 && y < 20 + height;
                ASSERT_TRUE(inLine ? IsInk(canvas, x, y) : IsWhite(canvas, x, y))
                    << size << " at " << x << "," << y;
            }
        }
        // A glyph a thousand ems wide in its advance too is cut to the room there is.
        const std::string fitted = text.FitToWidth("\uE100名字", size, 200);
        EXPECT_LE(text.Measure(fitted, size), 200);
    }
}

// An ascender of 32767 units at 16 to the em would make lines two thousand times the type:
// such a font's lines are set by the type size, so a layout is not refused for it.
TEST(TallLineFont, LinesStayNearTheTypeSize) {
    if (!Offered("tall")) {
        GTEST_SKIP() << "needs the hostile fonts and the fontconfig setup of its ctest entry";
    }
    TextRenderer& text = TextRenderer::Shared();
    for (const int size : {11, 16, 48}) {
        EXPECT_GE(text.LineHeight(size), size) << size;
        EXPECT_LE(text.LineHeight(size), 3 * size) << size;
    }
    CollageStyle style{.faceSize = 120, .names = true, .title = "Tall", .margin = 12};
    EXPECT_EQ(StyledSizeRefusal(style, 40), "");
    // Its glyphs are still drawn, inside the line.
    Canvas canvas(80, 40);
    text.Draw(canvas, "AB", 16, 4, 4, kInk, 0, canvas.Height());
    int ink = 0;
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            ink += IsWhite(canvas, x, y) ? 0 : 1;
        }
    }
    EXPECT_GT(ink, 50);
}

}  // namespace
}  // namespace picture
