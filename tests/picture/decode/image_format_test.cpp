/*
 * Checks SniffFormat against short opening byte runs, one parameter case per run. Each case pairs
 * the bytes SniffFormat sees with the ImageFormat it must return, or kUnknown when the start is
 * too short, a version or marker byte is out of range, or an entry count is zero. The cases sit on
 * boundaries: a BMP start of five bytes is refused where six are accepted, PNG needs all eight
 * signature bytes, and WebP needs twelve.
 */
#include "picture/decode/image_format.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace picture::decode {
namespace {

// One case: the label shown on failure, the whole input passed to SniffFormat, and the format it
// must return.
struct SniffCase {
    const char* what;
    std::vector<std::uint8_t> start;
    ImageFormat format;
};

// Lets googletest name a failing parameter by its label rather than by dumping its bytes.
void PrintTo(const SniffCase& c, std::ostream* os) {
    *os << c.what;
}

class SniffFormatTest : public ::testing::TestWithParam<SniffCase> {};

TEST_P(SniffFormatTest, TellsTheFormatByTheFirstBytes) {
    EXPECT_EQ(SniffFormat(GetParam().start), GetParam().format) << GetParam().what;
}

// An icon or cursor count is accepted in either byte as long as it is nonzero. An 8-bit PCX passes
// at versions 0 and 5 but not 6, and only with encoding byte 1. A 1-bit PCX passes only at version
// 3.
INSTANTIATE_TEST_SUITE_P(
    Starts, SniffFormatTest,
    ::testing::Values(
        SniffCase{"bmp", {'B', 'M', 0, 0, 0, 0}, ImageFormat::kBmp},
        SniffCase{"bmp, five bytes", {'B', 'M', 0, 0, 0}, ImageFormat::kUnknown},
        SniffCase{"empty", {}, ImageFormat::kUnknown},
        SniffCase{"jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10}, ImageFormat::kJpeg},
        SniffCase{"icon", {0, 0, 1, 0, 1, 0}, ImageFormat::kIcon},
        SniffCase{"icon, count in the high byte", {0, 0, 1, 0, 0, 1}, ImageFormat::kIcon},
        SniffCase{"icon without entries", {0, 0, 1, 0, 0, 0}, ImageFormat::kUnknown},
        SniffCase{"cursor", {0, 0, 2, 0, 3, 0}, ImageFormat::kCursor},
        SniffCase{"cursor without entries", {0, 0, 2, 0, 0, 0}, ImageFormat::kUnknown},
        SniffCase{"gif87a", {'G', 'I', 'F', '8', '7', 'a'}, ImageFormat::kGif},
        SniffCase{"gif89a", {'G', 'I', 'F', '8', '9', 'a', 1}, ImageFormat::kGif},
        SniffCase{"gif88a", {'G', 'I', 'F', '8', '8', 'a'}, ImageFormat::kUnknown},
        SniffCase{"pcx 8-bit version 0", {0x0A, 0, 1, 8, 0, 0}, ImageFormat::kPcx8},
        SniffCase{"pcx 8-bit version 5", {0x0A, 5, 1, 8, 0, 0}, ImageFormat::kPcx8},
        SniffCase{"pcx 8-bit version 6", {0x0A, 6, 1, 8, 0, 0}, ImageFormat::kUnknown},
        SniffCase{"pcx 8-bit, not RLE", {0x0A, 5, 0, 8, 0, 0}, ImageFormat::kUnknown},
        SniffCase{"pcx 1-bit version 3", {0x0A, 3, 1, 1, 0, 0}, ImageFormat::kPcx1},
        SniffCase{"pcx 1-bit version 2", {0x0A, 2, 1, 1, 0, 0}, ImageFormat::kUnknown},
        SniffCase{"pcx 1-bit version 5", {0x0A, 5, 1, 1, 0, 0}, ImageFormat::kUnknown},
        SniffCase{"png", {0x89, 'P', 'N', 'G', '\r', '\n'}, ImageFormat::kUnknown},
        SniffCase{"png, whole signature",
                  {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'},
                  ImageFormat::kPng},
        SniffCase{"png, signature broken",
                  {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, 0},
                  ImageFormat::kUnknown},
        SniffCase{"webp", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}, ImageFormat::kWebp},
        SniffCase{"webp, eleven bytes",
                  {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B'},
                  ImageFormat::kUnknown},
        SniffCase{"riff wave",
                  {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'},
                  ImageFormat::kUnknown},
        SniffCase{"text", {'<', 'h', 't', 'm', 'l', '>'}, ImageFormat::kUnknown}));

}  // namespace
}  // namespace picture::decode
