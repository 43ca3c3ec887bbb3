#include "web/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace web {
namespace {

Bytes B(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

TEST(ToUtf16Test, DecodesUpToTheClosingZeroAndAddsOneZeroUnit) {
    EXPECT_EQ(ToUtf16(""), Bytes{});
    EXPECT_EQ(ToUtf16("A"), (Bytes{0x41, 0, 0, 0}));
    EXPECT_EQ(ToUtf16("\xE4\xB8\xAD"), (Bytes{0x2D, 0x4E, 0, 0}));
    EXPECT_EQ(ToUtf16("\xD6\xD0", kCodePageGbk), (Bytes{0x2D, 0x4E, 0, 0}));
    EXPECT_EQ(ToUtf16("\xD6\xD0", kCodePageAnsi), (Bytes{0x2D, 0x4E, 0, 0}));
    EXPECT_EQ(ToUtf16(std::string_view("a\0b", 3)), (Bytes{0x61, 0, 0, 0}));
    // Supplementary characters take a surrogate pair.
    EXPECT_EQ(ToUtf16("\xF0\x9F\x98\x80"), (Bytes{0x3D, 0xD8, 0x00, 0xDE, 0, 0}));
}

TEST(ToUtf16Test, InvalidSourceBytesBecomeReplacementCharacters) {
    EXPECT_EQ(ToUtf16("\xFF"
                      "A"),
              (Bytes{0xFD, 0xFF, 0x41, 0, 0, 0}));
    // D6 is a GBK lead byte, but 0x20 cannot trail it.
    EXPECT_EQ(ToUtf16("\xD6 ", kCodePageGbk), (Bytes{0xFD, 0xFF, 0x20, 0, 0, 0}));
    EXPECT_EQ(ToUtf16("a", 1252), Bytes{});  // a code page the program does not know
}

TEST(FromUtf16Test, EncodesUnitsUpToTheFirstZeroUnit) {
    EXPECT_EQ(FromUtf16({}), "");
    EXPECT_EQ(FromUtf16({0x2D, 0x4E, 0, 0, 0x41, 0}), "\xD6\xD0");
    EXPECT_EQ(FromUtf16({0x2D, 0x4E, 0x41, 0x00}, kCodePageUtf8),
              "\xE4\xB8\xAD"
              "A");
    EXPECT_EQ(FromUtf16({0x41, 0x00, 0x42}), "A");  // an odd last byte is no unit
    EXPECT_EQ(FromUtf16({0x00, 0xAC}), "?");        // U+AC00, a Hangul syllable GBK lacks
    EXPECT_EQ(FromUtf16({0x00, 0xD8, 0x41, 0x00}, kCodePageUtf8),
              "\xEF\xBF\xBD"
              "A");
}

TEST(CodePageTest, ConvertsBetweenGbkAndUtf8) {
    EXPECT_EQ(GbkToUtf8("\xD6\xD0\xCE\xC4"
                        "a"),
              "\xE4\xB8\xAD\xE6\x96\x87"
              "a");
    EXPECT_EQ(Utf8ToGbk("\xE4\xB8\xAD\xE6\x96\x87"
                        "a"),
              "\xD6\xD0\xCE\xC4"
              "a");
    EXPECT_EQ(GbkToUtf8("\x80"), "\xE2\x82\xAC");  // the Windows table's euro sign
    EXPECT_EQ(Utf8ToGbk("\xEA\xB0\x80!"), "?!");
    EXPECT_EQ(Utf8ToGbk("\xC0"
                        "a"),
              "?a");  // U+FFFD has no GBK form either
    EXPECT_EQ(GbkToUtf8(""), "");
    EXPECT_EQ(Utf8ToGbk(""), "");
}

TEST(Utf8BytesTest, ConvertsExactlyTheBufferBytes) {
    EXPECT_EQ(Utf8BytesToUtf16({}), Bytes{});
    EXPECT_EQ(Utf8BytesToUtf16(B(std::string_view("a\0b", 3))), (Bytes{0x61, 0, 0, 0, 0x62, 0}));
    EXPECT_EQ(Utf8BytesToGbk({}), Bytes{});
    EXPECT_EQ(Utf8BytesToGbk({0xE4, 0xB8, 0xAD}), (Bytes{0xD6, 0xD0}));
    EXPECT_EQ(Utf8BytesToGbk(B(std::string_view("a\0b", 3))), (Bytes{0x61, 0, 0x62}));
    EXPECT_EQ(Utf8BytesToGbk(B("\xFF"
                               "a")),
              B("?a"));
}

TEST(Utf8BytesTest, ComposesBaseAndNonSpacingMark) {
    // e + U+0301 is é, which GBK holds at A8 A6; apart, the mark has no GBK form.
    EXPECT_EQ(Utf8BytesToGbk(B("e\xCC\x81"
                               "x")),
              B("\xA8\xA6"
                "x"));
    EXPECT_EQ(Utf8BytesToGbk(B("\xC3\xA9")), B("\xA8\xA6"));
    // No precomposed form: the mark stays separate and is unmappable.
    EXPECT_EQ(Utf8BytesToGbk(B("q\xCC\x81")), B("q?"));
    // A compatibility ideograph that GBK holds keeps its own code, as it would not under NFC.
    EXPECT_EQ(Utf8BytesToGbk(B("\xEF\xA8\x8C")), B(Utf8ToGbk("\xEF\xA8\x8C")));
    EXPECT_NE(Utf8BytesToGbk(B("\xEF\xA8\x8C")), B("?"));
}

}  // namespace
}  // namespace web
