#include "picture/text/text_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace picture {
namespace {

const std::string kEllipsis = "\u2026";
constexpr Rgb kInk{20, 40, 200};

std::string Repeat(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

bool IsWhite(const Canvas& canvas, int x, int y) {
    const std::uint8_t* p = canvas.Row(y) + std::size_t(x) * 3;
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
}

// Pixels that are not white inside and outside the rectangle [x0, x1) x [y0, y1).
struct Ink {
    int inside = 0;
    int outside = 0;
};
Ink CountInk(const Canvas& canvas, int x0, int y0, int x1, int y1) {
    Ink ink;
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            if (!IsWhite(canvas, x, y)) {
                const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
                (in ? ink.inside : ink.outside) += 1;
            }
        }
    }
    return ink;
}

bool SamePixels(const Canvas& a, const Canvas& b) {
    for (int y = 0; y < a.Height(); ++y) {
        if (std::memcmp(a.Row(y), b.Row(y), std::size_t(a.Stride())) != 0) {
            return false;
        }
    }
    return true;
}

std::size_t CodePoints(std::string_view utf8) {
    std::size_t count = 0;
    for (const char c : utf8) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

struct CleanCase {
    const char* what;
    std::string input;
    std::size_t maxCodePoints;
    std::string expected;
};

TEST(CleanText, RemovesWhatMustNotBeShapedAndReplacesBadBytes) {
    const CleanCase cases[] = {
        {"Chinese kept", "张三丰", 1024, "张三丰"},
        {"C0, DEL and C1 controls",
         "a\x01\tb\x7f\xc2\x85"
         "c\n",
         1024, "abc"},
        {"bidi marks, overrides, isolates", "a\u202Eb\u2066c\u2069\u200Fd\u200E\u202A", 1024,
         "abcd"},
        {"GBK bytes of 张三", "\xd5\xc5\xc8\xfd", 1024, "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"a surrogate", "x\xed\xa0\x80y", 1024, "x\uFFFD\uFFFD\uFFFDy"},
        {"an overlong slash", "\xc0\xaf", 1024, "\uFFFD\uFFFD"},
        {"a cut-off character at the end", "ab\xe4\xb8", 1024, "ab\uFFFD"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", 1024, "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"four-byte emoji kept", "\U0001F600", 1024, "\U0001F600"},
        {"the cap counts characters", "中文字符", 2, "中文"},
        {"removed characters do not count",
         "\x01\x02"
         "abc",
         2, "ab"},
        {"empty", "", 1024, ""},
    };
    for (const CleanCase& c : cases) {
        EXPECT_EQ(CleanText(c.input, c.maxCodePoints), c.expected) << c.what;
    }
}

struct NameCase {
    const char* what;
    std::string name;
    bool cut;  // wider than the box: cut with "…"
};

// Names drawn as a caption: what FitToWidth gives fits, is the cleaned name or its start with
// "…", and drawing it leaves ink in the line's box and nowhere else.
TEST(TextRenderer, NamesFitTheirBoxAndInkStaysInside) {
    TextRenderer& text = TextRenderer::Shared();
    constexpr int kSize = 14;
    constexpr int kWidth = 90;
    const NameCase cases[] = {
        {"Chinese", "张三丰", false},
        {"Latin", "Alice", false},
        {"mixed", "小明 Bob", false},
        {"200 characters", Repeat("名字ab", 50), true},
        {"emoji", "\U0001F600\U0001F389", false},
        {"GBK bytes", "\xd5\xc5\xc8\xfd", false},
        {"controls and bidi overrides", "\u202Eevil\x07\u2066名\u2069", false},
        {"a long Latin name", "Maximilian Alexander von Hohenzollern-Sigmaringen", true},
    };
    const int lineHeight = text.LineHeight(kSize);
    ASSERT_GE(lineHeight, kSize);
    ASSERT_LE(lineHeight, 2 * kSize);
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string cleaned = CleanText(c.name);
        const std::string fitted = text.FitToWidth(c.name, kSize, kWidth);
        const int width = text.Measure(fitted, kSize);
        EXPECT_LE(width, kWidth);
        EXPECT_GT(width, 0);
        if (c.cut) {
            ASSERT_GT(fitted.size(), kEllipsis.size());
            EXPECT_EQ(fitted.substr(fitted.size() - kEllipsis.size()), kEllipsis);
            const std::string start = fitted.substr(0, fitted.size() - kEllipsis.size());
            EXPECT_EQ(cleaned.substr(0, start.size()), start);
            // Not cut shorter than it had to be: one more character would not fit.
            EXPECT_GT(text.Measure(cleaned.substr(0, start.size() + 3) + kEllipsis, kSize) + kSize,
                      kWidth);
        } else {
            EXPECT_EQ(fitted, cleaned);
        }

        Canvas canvas(160, 60);
        const int x = 20;
        const int top = 10;
        text.Draw(canvas, fitted, kSize, x, top, kInk, 0, canvas.Height());
        const Ink ink = CountInk(canvas, x, top, x + width, top + lineHeight);
        EXPECT_GT(ink.inside, 10);
        EXPECT_EQ(ink.outside, 0);
    }
}

TEST(TextRenderer, EmptyNamesTakeNoRoomAndDrawNothing) {
    TextRenderer& text = TextRenderer::Shared();
    for (const std::string name : {"", "\x01\x02\u202E", "\u200B\u200B\u200D"}) {
        EXPECT_EQ(text.Measure(name, 14), 0);
        EXPECT_EQ(text.FitToWidth(name, 14, 100), CleanText(name));
        Canvas canvas(40, 30);
        text.Draw(canvas, name, 14, 2, 2, kInk, 0, canvas.Height());
        EXPECT_EQ(CountInk(canvas, 0, 0, 0, 0).outside, 0);
    }
    EXPECT_EQ(text.FitToWidth("张三", 14, 3), "") << "not even the ellipsis fits";
}

TEST(TextRenderer, DifferentCharactersGetDifferentGlyphs) {
    TextRenderer& text = TextRenderer::Shared();
    if (!text.FontWarning().empty()) {
        GTEST_SKIP() << text.FontWarning();
    }
    Canvas first(40, 40);
    Canvas second(40, 40);
    text.Draw(first, "张", 20, 5, 5, kInk, 0, 40);
    text.Draw(second, "三", 20, 5, 5, kInk, 0, 40);
    EXPECT_FALSE(SamePixels(first, second)) << "both drawn as boxes";
}

// Bands of rows drawn one after another (as threads would) give the same bytes as one pass.
TEST(TextRenderer, BandsMatchOnePass) {
    TextRenderer& text = TextRenderer::Shared();
    const std::string lines[] = {"张三丰 Alice", "gjpqy 测试", "\U0001F600 \U0010FFFD",
                                 Repeat("\u0301", 20)};
    for (const std::string& line : lines) {
        for (const int split : {0, 17, 21, 30}) {
            Canvas whole(200, 48);
            Canvas banded(200, 48);
            text.Draw(whole, line, 20, -3, 8, kInk, 0, 48);
            text.Draw(banded, line, 20, -3, 8, kInk, split, 48);
            text.Draw(banded, line, 20, -3, 8, kInk, 0, split);
            EXPECT_TRUE(SamePixels(whole, banded)) << line << " split at " << split;
        }
    }
}

// Threads meeting fonts and glyphs not looked up yet (sizes and characters no other test uses)
// draw what one thread draws afterwards from the caches.
TEST(TextRenderer, ThreadsDrawTheSameBytes) {
    TextRenderer& text = TextRenderer::Shared();
    const std::vector<std::string> names = {"鑫淼焱", "Þórður Ŋ", "ÆØÅ 龘", "ⅫⅩⅣ ∑∫", "\U0001F98A"};
    const auto drawAll = [&](Canvas& canvas) {
        for (int size = 33; size < 45; size += 2) {
            for (std::size_t i = 0; i < names.size(); ++i) {
                text.Draw(canvas, names[i], size, int(i) * 30, size * 2, kInk, 0, canvas.Height());
            }
        }
    };
    std::vector<Canvas> canvases;
    for (int i = 0; i < 4; ++i) {
        canvases.emplace_back(160, 100);
    }
    std::vector<std::thread> threads;
    for (Canvas& canvas : canvases) {
        threads.emplace_back([&] { drawAll(canvas); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    Canvas expected(160, 100);
    drawAll(expected);
    for (const Canvas& canvas : canvases) {
        EXPECT_TRUE(SamePixels(canvas, expected));
    }
}

// Hostile names give a bounded result that fits, without crashing.
TEST(TextRenderer, HugeAndStrangeNamesGiveBoundedResults) {
    TextRenderer& text = TextRenderer::Shared();
    const std::string names[] = {
        Repeat("长", 100 * 1024 / 3),        // a 100 KB name
        Repeat("a", 1 << 20),                // a 1 MB title
        Repeat("\u0301", 30000),             // combining marks only
        Repeat("\u0915\u093F", 5000),        // a script that inserts dotted circles
        Repeat("\u200B\u200D\uFE0F", 9000),  // zero-width characters only
    };
    for (const std::string& name : names) {
        const std::string fitted = text.FitToWidth(name, 16, 300);
        EXPECT_LE(text.Measure(fitted, 16), 300);
        EXPECT_LE(CodePoints(fitted), 1025u);
        Canvas canvas(320, 40);
        text.Draw(canvas, name, 16, 0, 5, kInk, 0, canvas.Height());
        EXPECT_EQ(CountInk(canvas, 0, 5, text.Measure(name, 16), 5 + text.LineHeight(16)).outside,
                  0);
    }
    const std::string fitted = text.FitToWidth(names[0], 16, 300);
    EXPECT_EQ(fitted.substr(fitted.size() - kEllipsis.size()), kEllipsis);
}

// How far a pixel is from grey: 0 for black, white and every grey between.
int Chroma(const Canvas& canvas, int x, int y) {
    const std::uint8_t* p = canvas.Row(y) + std::size_t(x) * 3;
    return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
}

// Emoji come in their own colours from a colour font, scaled to the line whatever the size, in
// bands as whole; a character no font holds is still a visible box.
TEST(TextRenderer, EmojiAreDrawnInColourWithinTheLine) {
    if (!std::filesystem::exists("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf")) {
        GTEST_SKIP() << "needs fonts-noto-color-emoji";
    }
    TextRenderer& text = TextRenderer::Shared();
    const Rgb grey{60, 60, 60};
    for (const std::string emoji :
         {"\U0001F600", "\U0001F34E", "\U0001F44D\U0001F3FD", "\u2764\uFE0F"}) {
        for (const int size : {12, 20, 48}) {
            SCOPED_TRACE(emoji + " at " + std::to_string(size));
            const int width = text.Measure(emoji, size);
            const int height = text.LineHeight(size);
            EXPECT_GE(width, size * 3 / 4);
            EXPECT_LE(width, size * 2);
            Canvas canvas(width + 20, height + 20);
            text.Draw(canvas, emoji, size, 10, 10, grey, 0, canvas.Height());
            int coloured = 0;
            for (int y = 0; y < canvas.Height(); ++y) {
                for (int x = 0; x < canvas.Width(); ++x) {
                    coloured += Chroma(canvas, x, y) > 60 ? 1 : 0;
                }
            }
            EXPECT_GT(coloured, width * height / 8) << "drawn in colour, not in the text's grey";
            EXPECT_EQ(CountInk(canvas, 10, 10, 10 + width, 10 + height).outside, 0);
            Canvas banded(canvas.Width(), canvas.Height());
            text.Draw(banded, emoji, size, 10, 10, grey, 0, 10 + height / 2);
            text.Draw(banded, emoji, size, 10, 10, grey, 10 + height / 2, canvas.Height());
            EXPECT_TRUE(SamePixels(canvas, banded));
        }
    }
    // An emoji no outline font holds is drawn from the colour font, not as a box.
    Canvas panda(40, 40), missing(40, 40);
    text.Draw(panda, "\U0001F43C", 20, 4, 4, grey, 0, 40);
    text.Draw(missing, "\U0010FFFD", 20, 4, 4, grey, 0, 40);
    EXPECT_FALSE(SamePixels(panda, missing));
    // Not an emoji: digits and letters keep the text's colour.
    Canvas plain(60, 40);
    text.Draw(plain, "#1a", 20, 4, 4, grey, 0, 40);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 60; ++x) {
            ASSERT_LE(Chroma(plain, x, y), 2) << x << "," << y;
        }
    }
    // A character no font holds.
    Canvas box(40, 40);
    text.Draw(box, "\U0010FFFD", 20, 4, 4, grey, 0, 40);
    EXPECT_GT(CountInk(box, 0, 0, 40, 40).inside, 20);
}

// Run by ctest with a fontconfig setup that lists no font (MOSARO_NO_FONTS set): a warning,
// boxes in place of characters, no crash.
TEST(TextWithoutFonts, WarnsAndDrawsBoxes) {
    if (!std::getenv("MOSARO_NO_FONTS")) {
        GTEST_SKIP() << "needs the fontless fontconfig setup of its ctest entry";
    }
    TextRenderer& text = TextRenderer::Shared();
    const std::string warning = text.FontWarning();
    EXPECT_FALSE(warning.empty());
    EXPECT_EQ(warning.find('\n'), std::string::npos);

    const int width = text.Measure("张三", 20);
    EXPECT_GT(width, 10);
    Canvas first(80, 40);
    Canvas second(80, 40);
    text.Draw(first, "张三", 20, 4, 4, kInk, 0, 40);
    text.Draw(second, "李四", 20, 4, 4, kInk, 0, 40);
    const Ink ink = CountInk(first, 4, 4, 4 + width, 4 + text.LineHeight(20));
    EXPECT_GT(ink.inside, 20);
    EXPECT_EQ(ink.outside, 0);
    EXPECT_TRUE(SamePixels(first, second)) << "boxes look alike";

    const std::string fitted = text.FitToWidth(Repeat("名", 200), 20, 100);
    EXPECT_LE(text.Measure(fitted, 20), 100);
    EXPECT_EQ(fitted.substr(fitted.size() - kEllipsis.size()), kEllipsis);
}

}  // namespace
}  // namespace picture
