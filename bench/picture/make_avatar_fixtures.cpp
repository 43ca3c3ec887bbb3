// Writes COUNT distinct 110 x 110 baseline JPEG avatars, 00001.jpg onwards, into FOLDER. The
// same seed gives the same files: soft gradients with a few discs, like small portraits.
//
//   make_avatar_fixtures FOLDER COUNT [SEED]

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

namespace {

constexpr int kSide = 110;
constexpr int kQuality = 85;

struct Disc {
    double x, y, radius;
    int r, g, b;
};

std::vector<unsigned char> Paint(std::mt19937& random) {
    std::uniform_int_distribution<int> channel(0, 255);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int top[3] = {channel(random), channel(random), channel(random)};
    const int bottom[3] = {channel(random), channel(random), channel(random)};
    std::vector<Disc> discs(2 + random() % 4);
    for (Disc& d : discs) {
        d = {unit(random) * kSide, unit(random) * kSide, 8 + unit(random) * 35,
             channel(random),      channel(random),      channel(random)};
    }
    std::vector<unsigned char> rgb(std::size_t(kSide) * kSide * 3);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const double t = double(y) / (kSide - 1);
            int c[3];
            for (int i = 0; i < 3; ++i) {
                c[i] = int(top[i] + (bottom[i] - top[i]) * t);
            }
            for (const Disc& d : discs) {
                if (std::hypot(x - d.x, y - d.y) < d.radius) {
                    c[0] = d.r;
                    c[1] = d.g;
                    c[2] = d.b;
                }
            }
            unsigned char* p = &rgb[(std::size_t(y) * kSide + x) * 3];
            for (int i = 0; i < 3; ++i) {
                p[i] = static_cast<unsigned char>(std::clamp(c[i] + int(random() % 9) - 4, 0, 255));
            }
        }
    }
    return rgb;
}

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
        JSAMPROW row = const_cast<unsigned char*>(&rgb[std::size_t(y) * kSide * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: make_avatar_fixtures FOLDER COUNT [SEED]\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const int count = std::atoi(argv[2]);
    const unsigned seed = argc > 3 ? unsigned(std::strtoul(argv[3], nullptr, 10)) : 20261213u;
    std::filesystem::create_directories(folder);
    std::mt19937 random(seed);
    for (int i = 1; i <= count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%05d.jpg", i);
        if (!WriteJpeg((folder / name).string(), Paint(random))) {
            std::fprintf(stderr, "make_avatar_fixtures: cannot write %s\n", name);
            return 1;
        }
    }
    return 0;
}
