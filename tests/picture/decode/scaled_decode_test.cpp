// Pictures decoded for the face they fill: each format's cheap way to the face (scaled in the
// DCT, the library's rescaler, rows reduced as they come) against the whole picture decoded and
// then scaled by the same final scaler, and the registry holding faces at the size asked for.

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "picture/avatar_scaler.h"
#include "picture/decode/area_reducer.h"
#include "picture/image_registry.h"
#include "tests/picture/test_pictures.h"

namespace picture {
namespace {

using testing::Rgb;
using Bytes = std::vector<std::uint8_t>;
using Colour = std::function<Rgb(int x, int y)>;

std::uint8_t Clamp(double v) {
    return std::uint8_t(std::lround(std::clamp(v, 0.0, 255.0)));
}

// Something like a portrait at any size: soft gradients, a few waves and a darker head with a
// sharp outline, all in proportion to the picture.
Colour Portrait(int width, int height) {
    return [width, height](int x, int y) {
        const double u = (x + 0.5) / width, v = (y + 0.5) / height;
        const double pi = std::numbers::pi;
        double r = 128 + 90 * std::sin(2 * pi * (3 * u + 0.5 * v));
        double g = 50 + 160 * v;
        double b = 128 + 80 * std::cos(2 * pi * 5 * u * v);
        if ((u - 0.5) * (u - 0.5) + (v - 0.42) * (v - 0.42) < 0.05) {
            r *= 0.55;
            g *= 0.6;
            b = 40 + 60 * u;
        }
        return Rgb{Clamp(r), Clamp(g), Clamp(b)};
    };
}

// Opacity with hard edges: a clear band down the left, a half-clear one beside it, the rest
// opaque; what lies under the clear parts shows only if averaging ignores opacity.
std::function<std::uint8_t(int x, int y)> Cutout(int width, int) {
    return [width](int x, int) -> std::uint8_t {
        return x * 4 < width ? 0 : x * 2 < width ? 128 : 255;
    };
}

// A palette of 6 levels a channel, as GIF and PCX need.
std::uint8_t Level(std::uint8_t channel) {
    return std::uint8_t((channel * 6) / 256);
}

std::uint8_t Index(Rgb c) {
    return std::uint8_t(Level(c.r) * 36 + Level(c.g) * 6 + Level(c.b));
}

Rgb PaletteColour(int index) {
    return Rgb{std::uint8_t(index / 36 * 51), std::uint8_t(index / 6 % 6 * 51),
               std::uint8_t(index % 6 * 51)};
}

void Put16(Bytes& out, std::size_t at, unsigned value) {
    out[at] = std::uint8_t(value);
    out[at + 1] = std::uint8_t(value >> 8);
}

void Put32(Bytes& out, std::size_t at, std::uint32_t value) {
    Put16(out, at, value & 0xFFFF);
    Put16(out, at + 2, value >> 16);
}

// A 24-bit bottom-up BMP.
Bytes EncodeBmp(int width, int height, const Colour& colour) {
    const std::size_t stride = (std::size_t(width) * 3 + 3) / 4 * 4;
    Bytes bmp(54 + stride * std::size_t(height), 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    Put32(bmp, 2, std::uint32_t(bmp.size()));
    Put32(bmp, 10, 54);
    Put32(bmp, 14, 40);
    Put32(bmp, 18, std::uint32_t(width));
    Put32(bmp, 22, std::uint32_t(height));
    Put16(bmp, 26, 1);
    Put16(bmp, 28, 24);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bmp.data() + 54 + std::size_t(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x, row += 3) {
            const Rgb c = colour(x, y);
            row[0] = c.b;
            row[1] = c.g;
            row[2] = c.r;
        }
    }
    return bmp;
}

// A 32-bit top-down BMP with a V3 header whose masks include alpha, fading left to right.
Bytes EncodeBmpWithAlpha(int width, int height, const Colour& colour) {
    constexpr std::size_t kHeader = 14 + 56;
    Bytes bmp(kHeader + std::size_t(width) * std::size_t(height) * 4, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    Put32(bmp, 2, std::uint32_t(bmp.size()));
    Put32(bmp, 10, std::uint32_t(kHeader));
    Put32(bmp, 14, 56);
    Put32(bmp, 18, std::uint32_t(width));
    Put32(bmp, 22, std::uint32_t(-height));
    Put16(bmp, 26, 1);
    Put16(bmp, 28, 32);
    Put32(bmp, 30, 3);  // bit fields
    Put32(bmp, 54, 0x00FF0000);
    Put32(bmp, 58, 0x0000FF00);
    Put32(bmp, 62, 0x000000FF);
    Put32(bmp, 66, 0xFF000000);
    std::uint8_t* out = bmp.data() + kHeader;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, out += 4) {
            const Rgb c = colour(x, y);
            out[0] = c.b;
            out[1] = c.g;
            out[2] = c.r;
            out[3] = std::uint8_t(255 - x * 120 / width);
        }
    }
    return bmp;
}

// An 8-bit PCX, run-length coded, with the 216-colour palette at its end.
Bytes EncodePcx(int width, int height, const Colour& colour) {
    const int bytesPerLine = (width + 1) / 2 * 2;
    Bytes pcx(128, 0);
    pcx[0] = 0x0A;
    pcx[1] = 5;
    pcx[2] = 1;
    pcx[3] = 8;
    Put16(pcx, 8, unsigned(width - 1));
    Put16(pcx, 10, unsigned(height - 1));
    pcx[65] = 1;
    Put16(pcx, 66, unsigned(bytesPerLine));
    for (int y = 0; y < height; ++y) {
        std::vector<std::uint8_t> line(std::size_t(bytesPerLine), 0);
        for (int x = 0; x < width; ++x) {
            line[std::size_t(x)] = Index(colour(x, y));
        }
        for (std::size_t x = 0; x < line.size();) {
            std::size_t run = 1;
            while (x + run < line.size() && run < 63 && line[x + run] == line[x]) {
                ++run;
            }
            if (run > 1 || line[x] >= 0xC0) {
                pcx.push_back(std::uint8_t(0xC0 | run));
            }
            pcx.push_back(line[x]);
            x += run;
        }
    }
    pcx.push_back(0x0C);
    for (int i = 0; i < 256; ++i) {
        const Rgb c = PaletteColour(i);
        pcx.insert(pcx.end(), {c.r, c.g, c.b});
    }
    return pcx;
}

int WriteToVector(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

// A GIF of the 216-colour palette (padded to 256).
Bytes EncodeGif(int width, int height, const Colour& colour) {
    Bytes gif;
    int error = 0;
    GifFileType* file = EGifOpen(&gif, WriteToVector, &error);
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) {
        const Rgb c = PaletteColour(i);
        colours[i] = {c.r, c.g, c.b};
    }
    ColorMapObject* map = GifMakeMapObject(256, colours);
    EGifPutScreenDesc(file, width, height, 8, 0, map);
    EGifPutImageDesc(file, 0, 0, width, height, false, nullptr);
    std::vector<GifPixelType> line(std::size_t(width), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            line[std::size_t(x)] = Index(colour(x, y));
        }
        EGifPutLine(file, line.data(), width);
    }
    EGifCloseFile(file, &error);
    GifFreeMapObject(map);
    return gif;
}

struct Format {
    const char* name;
    std::function<Bytes(int width, int height, const Colour&)> encode;
};

const Format kFormats[] = {
    {"jpeg", [](int w, int h, const Colour& c) { return testing::EncodeJpeg(w, h, c); }},
    {"jpeg_420", [](int w, int h, const Colour& c) { return testing::EncodeJpeg(w, h, c, true); }},
    {"png", [](int w, int h, const Colour& c) { return testing::EncodePng(w, h, c); }},
    {"png_interlaced",
     [](int w, int h, const Colour& c) { return testing::EncodePng(w, h, c, {}, true); }},
    {"png_alpha",
     [](int w, int h, const Colour& c) {
         return testing::EncodePng(w, h, c,
                                   [w](int x, int) { return std::uint8_t(255 - x * 120 / w); });
     }},
    {"webp_lossy",
     [](int w, int h, const Colour& c) { return testing::EncodeWebp(w, h, c, false); }},
    {"webp_lossless",
     [](int w, int h, const Colour& c) { return testing::EncodeWebp(w, h, c, true); }},
    {"webp_alpha",
     [](int w, int h, const Colour& c) {
         return testing::EncodeWebp(w, h, c, false, Cutout(w, h));
     }},
    {"webp_lossless_alpha",
     [](int w, int h, const Colour& c) {
         return testing::EncodeWebp(w, h, c, true, Cutout(w, h));
     }},
    {"gif", EncodeGif},
    {"pcx", EncodePcx},
    {"bmp", EncodeBmp},
    {"bmp_alpha", EncodeBmpWithAlpha},
};

struct Sizes {
    int width, height;
    FaceSize face;
};

const Sizes kSizes[] = {
    {640, 640, {100, 100}}, {1080, 1080, {100, 100}}, {800, 600, {120, 90}}, {1600, 1200, {64, 64}},
    {300, 200, {100, 100}}, {130, 117, {100, 100}},   {90, 90, {100, 100}},
};

double Psnr(const Image& a, const Image& b) {
    double squares = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) {
        const double d = double(a.rgb[i]) - double(b.rgb[i]);
        squares += d * d;
    }
    if (squares == 0) {
        return INFINITY;
    }
    const double mean = squares / double(a.rgb.size());
    return 10 * std::log10(255.0 * 255.0 / mean);
}

// Every format at every size: the face registered matches the whole picture scaled by the same
// final scaler to within 38 dB; the lowest figure is printed.
TEST(ScaledDecodeTest, TheFaceMatchesTheWholePictureScaledTheSameWay) {
    double lowest = INFINITY;
    std::string lowestCase;
    for (const Format& format : kFormats) {
        double formatLowest = INFINITY;
        for (const Sizes& sizes : kSizes) {
            const std::string label = std::string(format.name) + " " + std::to_string(sizes.width) +
                                      "x" + std::to_string(sizes.height) + " to " +
                                      std::to_string(sizes.face.width) + "x" +
                                      std::to_string(sizes.face.height);
            SCOPED_TRACE(label);
            const Bytes bytes =
                format.encode(sizes.width, sizes.height, Portrait(sizes.width, sizes.height));
            const int whole = LoadImageBytes(bytes);
            const int face = LoadImageBytes(bytes, nullptr, ImageHold::Kept, sizes.face);
            ASSERT_NE(whole, 0);
            ASSERT_NE(face, 0);
            Image expected;
            ASSERT_TRUE(ScaleToFace(*FindImage(whole), sizes.face, expected));
            const std::shared_ptr<const Image> got = FindImage(face);
            const FaceSize kept = KeptSize(sizes.width, sizes.height, sizes.face);
            EXPECT_EQ(got->width, kept.width);
            EXPECT_EQ(got->height, kept.height);
            ASSERT_EQ(got->rgb.size(), expected.rgb.size());
            const double psnr = Psnr(*got, expected);
            EXPECT_GE(psnr, 38.0);
            formatLowest = std::min(formatLowest, psnr);
            if (psnr < lowest) {
                lowest = psnr;
                lowestCase = label;
            }
            UnloadImage(whole);
            UnloadImage(face);
        }
        std::printf("%-14s lowest PSNR %.1f dB\n", format.name, formatLowest);
    }
    std::printf("lowest PSNR against the whole picture: %.1f dB (%s)\n", lowest,
                lowestCase.c_str());
    RecordProperty("lowest_psnr_db", std::to_string(lowest));
}

// The passes of an interlaced picture fill the reduction as its rows in order do, to the byte,
// with and without alpha.
TEST(ScaledDecodeTest, AnInterlacedPngReducesToTheSameBytesAsAStraightOne) {
    const Colour colour = Portrait(900, 700);
    const auto alpha = [](int x, int y) { return std::uint8_t((x * 7 + y * 3) % 256); };
    for (const bool withAlpha : {false, true}) {
        const std::function<std::uint8_t(int, int)> opacity =
            withAlpha ? std::function<std::uint8_t(int, int)>(alpha) : nullptr;
        const int straight = LoadImageBytes(testing::EncodePng(900, 700, colour, opacity, false),
                                            nullptr, ImageHold::Kept, {40, 30});
        const int interlaced = LoadImageBytes(testing::EncodePng(900, 700, colour, opacity, true),
                                              nullptr, ImageHold::Kept, {40, 30});
        ASSERT_NE(straight, 0);
        ASSERT_NE(interlaced, 0);
        EXPECT_EQ(FindImage(straight)->rgb, FindImage(interlaced)->rgb) << "alpha " << withAlpha;
        UnloadImage(straight);
        UnloadImage(interlaced);
    }
}

// Each reduced pixel is the mean of the area it covers, a source pixel on a border shared in
// proportion; a solid colour stays itself at any ratio.
TEST(AreaReducerTest, AveragesTheAreaEachPixelCovers) {
    struct Case {
        std::vector<std::uint8_t> row;  // one grey row
        int reduced;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        {{0, 100, 200, 50}, 2, {50, 125}},
        {{0, 90, 180}, 2, {30, 150}},  // the middle pixel split half and half
        {{10, 20, 30, 40, 50}, 1, {30}},
        {{7, 9}, 2, {7, 9}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> rgb;
        for (std::uint8_t v : c.row) {
            rgb.insert(rgb.end(), {v, v, v});
        }
        decode::AreaReducer reducer;
        reducer.Start(int(c.row.size()), 1, c.reduced, 1);
        reducer.AddRow(0, rgb.data());
        Image out{c.reduced, 1, std::vector<std::uint8_t>(std::size_t(c.reduced) * 3)};
        reducer.Finish(out);
        for (int x = 0; x < c.reduced; ++x) {
            EXPECT_EQ(out.rgb[std::size_t(x) * 3], c.expected[std::size_t(x)]) << x;
        }
    }
    // A solid colour, rows given in pieces and out of order.
    const int width = 997, height = 613;
    std::vector<std::uint8_t> row;
    for (int x = 0; x < width; ++x) {
        row.insert(row.end(), {201, 17, 99});
    }
    decode::AreaReducer reducer;
    reducer.Start(width, height, 37, 23);
    for (int y = height - 1; y >= 0; --y) {
        reducer.AddRow(y, row.data(), 0, 2);
        reducer.AddRow(y, row.data(), 1, 2);
    }
    Image out{37, 23, std::vector<std::uint8_t>(37 * 23 * 3)};
    reducer.Finish(out);
    for (std::size_t i = 0; i < out.rgb.size(); i += 3) {
        ASSERT_EQ(out.rgb[i], 201);
        ASSERT_EQ(out.rgb[i + 1], 17);
        ASSERT_EQ(out.rgb[i + 2], 99);
    }
}

// A face is made smaller on request but never larger than it was registered at.
TEST(FaceImageTest, ARegisteredFaceGivesSmallerFacesButNoLargerOnes) {
    const Bytes jpeg = testing::EncodeJpeg(400, 300, Portrait(400, 300));
    const int id = LoadImageBytes(jpeg, nullptr, ImageHold::Kept, {80, 80});
    ASSERT_NE(id, 0);
    const std::shared_ptr<const Image> kept = FindImage(id);
    ASSERT_NE(kept, nullptr);
    // Kept in its own proportions, covering the face.
    EXPECT_EQ((FaceSize{kept->width, kept->height}), (FaceSize{107, 80}));
    EXPECT_EQ(FaceImage(id, {80, 80}), kept);
    EXPECT_EQ(FaceImage(id, {200, 200}), kept);
    const std::shared_ptr<const Image> smaller = FaceImage(id, {40, 20});
    ASSERT_NE(smaller, nullptr);
    EXPECT_EQ(smaller->width, 40);
    EXPECT_EQ(smaller->height, 30);
    EXPECT_EQ(FindImage(id), kept);
    UnloadImage(id);
    EXPECT_EQ(FaceImage(id, {40, 40}), nullptr);
}

// A resizable picture is decoded anew for each face prepared, from its bytes or from its copy
// (whichever it kept), to what a picture registered at that face holds.
TEST(FaceImageTest, AResizablePictureTakesEachFacePrepared) {
    const Bytes jpeg = testing::EncodeJpeg(640, 480, Portrait(640, 480));  // kept as bytes
    const Bytes bmp = EncodeBmp(640, 480, Portrait(640, 480));             // kept as a copy
    for (const Bytes* bytes : {&jpeg, &bmp}) {
        const int id = LoadResizableImage(*bytes);
        ASSERT_NE(id, 0);
        for (const FaceSize face : {FaceSize{150, 150}, FaceSize{48, 48}, FaceSize{150, 150}}) {
            SCOPED_TRACE(face.width);
            PrepareFaces(std::span(&id, 1), face);
            const std::shared_ptr<const Image> got = FindImage(id);
            ASSERT_NE(got, nullptr);
            EXPECT_EQ((FaceSize{got->width, got->height}), KeptSize(640, 480, face));
            EXPECT_EQ(FaceImage(id, face), got);
            const int direct = LoadImageBytes(*bytes, nullptr, ImageHold::Kept, face);
            // From the bytes the same decoding; from a copy of the largest face, one more step.
            EXPECT_GE(Psnr(*got, *FindImage(direct)), bytes == &jpeg ? INFINITY : 38.0);
            UnloadImage(direct);
        }
        UnloadImage(id);
        EXPECT_EQ(FindImage(id), nullptr);
    }
}

}  // namespace
}  // namespace picture
