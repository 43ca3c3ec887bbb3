/*
 * Checks PercentEncode and UrlDecode. The encoder either escapes every byte or keeps unreserved
 * ASCII, and can convert GBK text to UTF-8 before escaping; the decoder can convert UTF-8 back to
 * GBK after unescaping. Tables of cases with a PrintTo each are followed by a round trip over
 * every non-zero byte.
 */
#include "web/url_coding.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/printable.h"

namespace web {
namespace {

struct EncodeCase {
    std::string text;
    bool keepUnreserved;
    bool viaUtf8;
    std::string expected;
};

void PrintTo(const EncodeCase& c, std::ostream* os) {
    *os << mosaro_test::Quoted(c.text) << (c.keepUnreserved ? " keeping unreserved" : "")
        << (c.viaUtf8 ? " via UTF-8" : "");
}

class PercentEncodeTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(PercentEncodeTest, EscapesBytes) {
    const EncodeCase& c = GetParam();
    EXPECT_EQ(PercentEncode(c.text, c.keepUnreserved, c.viaUtf8), c.expected);
}

// Without keepUnreserved even letters are escaped, as IE gives %49%45; with it only ASCII letters,
// digits, '-' and '.' stay, while '_' and '~' are still escaped. Hex digits come out uppercase,
// and viaUtf8 turns the GBK bytes D6 D0 into three UTF-8 bytes before escaping.
INSTANTIATE_TEST_SUITE_P(Cases, PercentEncodeTest,
                         testing::Values(EncodeCase{"IE", false, false, "%49%45"},
                                         EncodeCase{"\xD6\xD0", false, false, "%D6%D0"},
                                         EncodeCase{"\xD6\xD0", false, true, "%E4%B8%AD"},
                                         EncodeCase{"a-b_c.d~", true, false, "a-b%5Fc.d%7E"},
                                         EncodeCase{"AZaz09", true, false, "AZaz09"},
                                         EncodeCase{"a b\n\x01", true, false, "a%20b%0A%01"},
                                         EncodeCase{"\xD6\xD0"
                                                    "x",
                                                    true, true, "%E4%B8%ADx"},
                                         EncodeCase{"", false, false, ""},
                                         EncodeCase{"", true, true, ""}));

struct DecodeCase {
    std::string text;
    bool fromUtf8;
    std::string expected;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << mosaro_test::Quoted(c.text) << (c.fromUtf8 ? " from UTF-8" : "");
}

class UrlDecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(UrlDecodeTest, DecodesEscapes) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(UrlDecode(c.text, c.fromUtf8), c.expected) << c.text;
}

// Hex digits may be either case, '+' is not turned into a space, an escaped zero byte adds
// nothing, and fromUtf8 turns the UTF-8 bytes back into GBK D6 D0.
INSTANTIATE_TEST_SUITE_P(
    Cases, UrlDecodeTest,
    testing::Values(DecodeCase{"%d6%D0", false, "\xD6\xD0"}, DecodeCase{"a+b", false, "a+b"},
                    DecodeCase{"%41%62c", false, "Abc"}, DecodeCase{"x%00y", false, "xy"},
                    DecodeCase{"", false, ""}, DecodeCase{"%E4%B8%AD", true, "\xD6\xD0"},
                    // A malformed escape still consumes two bytes, and adds nothing.
                    DecodeCase{"%zz1", false, "1"}, DecodeCase{"%G1x", false, "x"},
                    DecodeCase{"%%41", false, "1"},
                    DecodeCase{"a%\xD6\xD0"
                               "b",
                               false, "ab"},
                    // Cut short by the end of the text.
                    DecodeCase{"a%4", false, "a"}, DecodeCase{"a%", false, "a"}));

// Bytes 1 to 255 survive encoding then decoding in both modes; zero is left out because %00
// decodes to nothing.
TEST(UrlCodingTest, DecodeUndoesEncodeForEveryNonZeroByte) {
    std::string all;
    for (int b = 1; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    EXPECT_EQ(UrlDecode(PercentEncode(all)), all);
    EXPECT_EQ(UrlDecode(PercentEncode(all, true)), all);
}

}  // namespace
}  // namespace web
