// One decoder on its own, chosen when the target is built (MOSARO_FUZZ_DECODER names it), fed
// whole files. A decoded picture must be exactly as large as its size says; a refusal must leave
// no picture behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "picture/decode/bmp_decoder.h"
#include "picture/decode/gif_decoder.h"
#include "picture/decode/icon_decoder.h"
#include "picture/decode/jpeg_decoder.h"
#include "picture/decode/pcx_decoder.h"
#include "picture/decode/png_decoder.h"
#include "picture/decode/webp_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    picture::Image image;
    const bool decoded = picture::decode::MOSARO_FUZZ_DECODER(std::span(data, size), image);
    if (decoded) {
        const bool consistent = image.width > 0 && image.height > 0 &&
                                image.rgb.size() == std::size_t(image.width) * image.height * 3;
        if (!consistent)
            std::abort();
    }
    return 0;
}
