// Writes COUNT distinct SIDE x SIDE avatars (110 unless given), 00001.jpg (baseline JPEG) or
// 00001.png onwards, into FOLDER. The same seed and side give the same files: soft gradients
// with a few discs and a little noise, like portraits.
//
//   make_avatar_fixtures FOLDER COUNT [SEED] [SIDE] [jpg|png]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <spng.h>

namespace {

// Given to jpeg_set_quality, whose TRUE keeps every quantization value within baseline JPEG
// limits.
constexpr int kQuality = 85;
// Read by Paint, WriteJpeg and WritePng, so main must set it before the first image is painted. A
// side given on the command line is raised to at least 8.
int kSide = 110;

struct Disc {
    double x, y, radius;
    int r, g, b;
};

// Every pixel gets a vertical blend from the top colour to the bottom one, then the colour of the
// last disc covering it, then noise of -4 to +4 per channel. Random numbers are drawn in a fixed
// order, so any change to that order changes this image and every later one.
std::vector<unsigned char> Paint(std::mt19937& random) {
    std::uniform_int_distribution<int> channel(0, 255);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int top[3] = {channel(random), channel(random), channel(random)};
    const int bottom[3] = {channel(random), channel(random), channel(random)};
    // Between 2 and 5 discs.
    std::vector<Disc> discs(2 + random() % 4);
    for (Disc& d : discs) {
        // A braced list is evaluated left to right, so the draw order is fixed. Radii scale with
        // the side: at 110 they run from 8 to 43, at 220 from 16 to 86. Centres fall anywhere in
        // the square, so discs can be cut off at the edges.
        d = {unit(random) * kSide, unit(random) * kSide, (8 + unit(random) * 35) * kSide / 110,
             channel(random),      channel(random),      channel(random)};
    }
    // Row-major, 3 bytes per pixel, which is the layout both writers read.
    std::vector<unsigned char> rgb(std::size_t(kSide) * kSide * 3);
    std::vector<double> halfWidths(discs.size());
    for (int y = 0; y < kSide; ++y) {
        // Each disc's half width on this row: inside where |x - centre| is less.
        for (std::size_t i = 0; i < discs.size(); ++i) {
            const double dy = y - discs[i].y;
            const double squared = discs[i].radius * discs[i].radius - dy * dy;
            // Example: radius 10 and dy 6 give 64, a half width of 8. A row the disc misses gets
            // -1, and no |x - centre| is below that.
            halfWidths[i] = squared > 0 ? std::sqrt(squared) : -1;
        }
        for (int x = 0; x < kSide; ++x) {
            // Example: side 110, y 55 gives t = 0.505. With top 0 and bottom 200 the channel is
            // int(100.9) = 100.
            const double t = double(y) / (kSide - 1);
            int c[3];
            for (int i = 0; i < 3; ++i) {
                c[i] = int(top[i] + (bottom[i] - top[i]) * t);
            }
            // Later discs are drawn over earlier ones.
            for (std::size_t i = 0; i < discs.size(); ++i) {
                const Disc& d = discs[i];
                if (std::abs(x - d.x) < halfWidths[i]) {
                    c[0] = d.r;
                    c[1] = d.g;
                    c[2] = d.b;
                }
            }
            unsigned char* p = &rgb[(std::size_t(y) * kSide + x) * 3];
            for (int i = 0; i < 3; ++i) {
                // Three draws per pixel, so the generator state after an image depends on the
                // side.
                p[i] = static_cast<unsigned char>(std::clamp(c[i] + int(random() % 9) - 4, 0, 255));
            }
        }
    }
    return rgb;
}

// Returns false only when opening or closing the file fails. Encoder errors go to libjpeg's
// standard error manager.
bool WriteJpeg(const std::string& path, const std::vector<unsigned char>& rgb) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = kSide;
    info.image_height = kSide;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);  // baseline, 4:2:0
    jpeg_set_quality(&info, kQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < kSide; ++y) {
        // JSAMPROW is a non-const pointer. libjpeg only reads the row, which is handed over one
        // scanline per call.
        JSAMPROW row = const_cast<unsigned char*>(&rgb[std::size_t(y) * kSide * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}

bool WritePng(const std::string& path, const std::vector<unsigned char>& rgb) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    FILE* file = std::fopen(path.c_str(), "wb");
    // 8-bit RGB. The zeros are the compression, filter and interlace fields.
    spng_ihdr header{std::uint32_t(kSide), std::uint32_t(kSide), 8, SPNG_COLOR_TYPE_TRUECOLOR,
                     0, 0, 0};
    const bool ok = file != nullptr && spng_set_png_file(ctx, file) == 0 &&
                    spng_set_ihdr(ctx, &header) == 0 &&
                    spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG,
                                      SPNG_ENCODE_FINALIZE) == 0;
    spng_ctx_free(ctx);
    // The file is closed even when encoding failed. Any failed step gives false.
    return file != nullptr && std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: make_avatar_fixtures FOLDER COUNT [SEED] [SIDE] [jpg|png]\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // A COUNT that is not a number reads as 0: no files are written and the exit status is 0.
    const int count = std::atoi(argv[2]);
    const unsigned seed = argc > 3 ? unsigned(std::strtoul(argv[3], nullptr, 10)) : 20261213u;
    kSide = argc > 4 ? std::max(8, std::atoi(argv[4])) : 110;
    // Any fifth argument other than "png" gives JPEG.
    const bool png = argc > 5 && std::string(argv[5]) == "png";
    std::filesystem::create_directories(folder);
    // One generator serves every image, so with the same seed and side the first 10 files of a run
    // with COUNT 100 match a run with COUNT 10.
    std::mt19937 random(seed);
    for (int i = 1; i <= count; ++i) {
        char name[32];
        // Example: 1 gives 00001; numbers above 99999 simply get longer names.
        std::snprintf(name, sizeof name, png ? "%05d.png" : "%05d.jpg", i);
        const std::string path = (folder / name).string();
        // The first failure stops the run with status 1.
        if (!(png ? WritePng(path, Paint(random)) : WriteJpeg(path, Paint(random)))) {
            std::fprintf(stderr, "make_avatar_fixtures: cannot write %s\n", name);
            return 1;
        }
    }
    return 0;
}
