/*
 * Compresses an RGB picture to a baseline JPEG in memory with libjpeg. EncodeJpeg builds a
 * Compressor, whose destructor destroys the libjpeg state and frees the output buffer. It then
 * points libjpeg's error exit at JumpOnError and sets a setjmp return point before the first
 * libjpeg call that can fail. A libjpeg error therefore lands back at that point, the function
 * returns an empty string, and the Compressor still cleans up on the way out. Rows are fed to
 * libjpeg one scanline at a time, from the top.
 */
#include "tools/sample-forum/avatar_jpeg.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace sample_forum {
namespace {

// libjpeg reports errors by calling error_exit, which must not return: jump back instead.
struct ErrorManager {
    // base must stay the first member, because JumpOnError only gets the jpeg_error_mgr pointer
    // libjpeg holds and casts it back to the whole ErrorManager.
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

std::string EncodeJpeg(const AvatarPixels& picture, int quality) {
    if (picture.size <= 0 || picture.size > 4096)
        return {};
    Compressor c;
    c.info.err = jpeg_std_error(&c.errors.base);
    c.errors.base.error_exit = JumpOnError;
    // setjmp returns 0 now, and returns 1 when JumpOnError jumps back here from inside any later
    // libjpeg call.
    if (setjmp(c.errors.jump) != 0)
        return {};
    jpeg_create_compress(&c.info);
    // libjpeg allocates and grows the output buffer itself, and by jpeg_finish_compress has stored
    // its address in output and its length in outputSize.
    jpeg_mem_dest(&c.info, &c.output, &c.outputSize);
    c.info.image_width = static_cast<JDIMENSION>(picture.size);
    c.info.image_height = static_cast<JDIMENSION>(picture.size);
    c.info.input_components = 3;
    c.info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c.info);
    jpeg_set_quality(&c.info, quality, TRUE);
    jpeg_start_compress(&c.info, TRUE);
    const std::size_t stride = static_cast<std::size_t>(picture.size) * 3;
    while (c.info.next_scanline < c.info.image_height) {
        JSAMPROW rows[1] = {
            const_cast<JSAMPLE*>(picture.rgb.data() + c.info.next_scanline * stride)};
        jpeg_write_scanlines(&c.info, rows, 1);
    }
    jpeg_finish_compress(&c.info);
    return std::string(reinterpret_cast<const char*>(c.output), c.outputSize);
}

}  // namespace sample_forum
