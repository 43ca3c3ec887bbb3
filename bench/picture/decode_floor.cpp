// The least any collage maker must do: decode every JPEG of FOLDER with libjpeg-turbo, then
// write BYTES bytes to OUTPUT (the size of the picture file). With FACE, each JPEG is decoded
// at the smallest of libjpeg's DCT scales (1/1, 1/2, 1/4, 1/8) not smaller than FACE pixels,
// as any scaled reader must (Pillow's draft mode picks the same): the floor of drawing large
// JPEG avatars at FACE pixels on one core, with no scaling, drawing or encoding at all.
//
//   decode_floor FOLDER OUTPUT BYTES [FACE]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fputs("usage: decode_floor FOLDER OUTPUT BYTES [FACE]\n", stderr);
        return 2;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    const unsigned face = argc == 5 ? unsigned(std::strtoul(argv[4], nullptr, 10)) : 0;

    unsigned long long checksum = 0;
    std::vector<unsigned char> pixels;
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
        jpeg_decompress_struct info{};
        jpeg_error_mgr errors{};
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, bytes.data(), bytes.size());
        jpeg_read_header(&info, TRUE);
        info.out_color_space = JCS_RGB;
        info.scale_num = 1;
        info.scale_denom = 1;
        while (face > 0 && info.scale_denom < 8 &&
               std::min(info.image_width, info.image_height) / (info.scale_denom * 2) >= face) {
            info.scale_denom *= 2;
        }
        jpeg_start_decompress(&info);
        const std::size_t stride = std::size_t(info.output_width) * 3;
        pixels.resize(stride * info.output_height);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = pixels.data() + info.output_scanline * stride;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        checksum += pixels[pixels.size() / 2];
    }

    const unsigned long long total = std::strtoull(argv[3], nullptr, 10);
    std::vector<char> block(1 << 20, char(checksum));
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        return 1;
    }
    for (unsigned long long left = total; left > 0;) {
        const std::size_t n = std::size_t(std::min<unsigned long long>(left, block.size()));
        if (std::fwrite(block.data(), 1, n, out) != n) {
            return 1;
        }
        left -= n;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
