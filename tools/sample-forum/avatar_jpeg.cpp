#include "tools/sample-forum/avatar_jpeg.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace sample_forum {
namespace {

// libjpeg reports errors by calling error_exit, which must not return: jump back instead.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void JumpOnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Owns the compressor and the buffer jpeg_mem_dest allocates.
struct Compressor {
    jpeg_compress_struct info{};
    ErrorManager errors{};
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;

    Compressor() = default;
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
    ~Compressor() {
        jpeg_destroy_compress(&info);  // safe on a zeroed, never created compressor
        std::free(output);
    }
};

}  // namespace

std::string EncodeSolidJpeg(std::uint32_t rgb, int size) {
    if (size <= 0 || size > 4096)
        return {};
    const std::vector<JSAMPLE> row = [&] {
        std::vector<JSAMPLE> pixels(static_cast<std::size_t>(size) * 3);
        for (std::size_t x = 0; x < pixels.size(); x += 3) {
            pixels[x] = static_cast<JSAMPLE>(rgb >> 16);
            pixels[x + 1] = static_cast<JSAMPLE>(rgb >> 8);
            pixels[x + 2] = static_cast<JSAMPLE>(rgb);
        }
        return pixels;
    }();

    Compressor c;
    c.info.err = jpeg_std_error(&c.errors.base);
    c.errors.base.error_exit = JumpOnError;
    if (setjmp(c.errors.jump) != 0)
        return {};
    jpeg_create_compress(&c.info);
    jpeg_mem_dest(&c.info, &c.output, &c.outputSize);
    c.info.image_width = static_cast<JDIMENSION>(size);
    c.info.image_height = static_cast<JDIMENSION>(size);
    c.info.input_components = 3;
    c.info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c.info);
    jpeg_set_quality(&c.info, 92, TRUE);
    jpeg_start_compress(&c.info, TRUE);
    while (c.info.next_scanline < c.info.image_height) {
        JSAMPROW rows[1] = {const_cast<JSAMPLE*>(row.data())};
        jpeg_write_scanlines(&c.info, rows, 1);
    }
    jpeg_finish_compress(&c.info);
    return std::string(reinterpret_cast<const char*>(c.output), c.outputSize);
}

}  // namespace sample_forum
