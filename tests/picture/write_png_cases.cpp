// Writes the PNG cases check_png_pieces.py decodes: for each picture, its canvas as a BMP (which
// holds the canvas byte for byte) and as PNG on 1 and on 8 threads.
//
//   write_png_cases FOLDER
#include <cstdio>
#include <string>

#include "picture/canvas.h"
#include "picture/image_registry.h"
#include "picture/write/save_picture.h"
#include "tests/picture/test_pictures.h"

namespace {

struct PngCase {
    const char* name;
    int width;
    int height;
};

// One row; one band of rows read at a time; bands ending inside a compressed piece and a piece
// ending inside a band.
constexpr PngCase kCases[] = {{"one-row", 2000, 1}, {"one-band", 300, 64}, {"pieces", 2000, 450}};

bool DrawNoise(picture::Canvas& canvas) {
    const auto jpeg =
        picture::testing::EncodeJpeg(canvas.Width(), canvas.Height(), [](int x, int y) {
            const unsigned noise = unsigned(x * 7919 + y * 104729) * 2654435761u >> 24;
            return picture::testing::Rgb{std::uint8_t(x * 5 + noise / 8),
                                         std::uint8_t(y + noise / 2), std::uint8_t(noise)};
        });
    const int id = picture::LoadImageBytes(jpeg);
    if (id == 0) {
        return false;
    }
    canvas.DrawImage(id, 0, 0, canvas.Width(), canvas.Height());
    picture::UnloadImage(id);
    return true;
}

bool Save(const picture::Canvas& canvas, const picture::PictureSettings& settings,
          const std::string& path) {
    const picture::WriteResult result = picture::SavePicture(canvas, settings, path);
    if (!result.ok) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), result.reason.c_str());
    }
    return result.ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_png_cases FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    for (const PngCase& c : kCases) {
        picture::Canvas canvas(c.width, c.height);
        if (!DrawNoise(canvas) ||
            !Save(canvas, {picture::PictureFormat::Bmp}, folder + "/" + c.name + ".bmp")) {
            return 1;
        }
        for (const int level : {0, 1, 4}) {  // stored, ISA-L, zlib
            for (const int threads : {1, 8}) {
                picture::PictureSettings settings{picture::PictureFormat::Png, level};
                settings.threads = threads;
                const std::string name = std::string(c.name) + "-level" + std::to_string(level) +
                                         "-threads" + std::to_string(threads) + ".png";
                if (!Save(canvas, settings, folder + "/" + name)) {
                    return 1;
                }
            }
        }
    }
    return 0;
}
