#include "picture/decode/decode_limits.h"

#include <new>

namespace picture::decode {
namespace {

// Fuzzing builds (the picture fuzzers link their own copy of this file) refuse pictures larger
// in area than 512 x 512: every allowed size is allocated and white-filled, and mutated headers
// claiming tens of megapixels cost most of a second each and starved the search. The decoders'
// size arithmetic is 64-bit or far from overflow at either limit, so large sizes add no paths.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr std::int64_t kPixelLimit = 512 * 512;
#else
constexpr std::int64_t kPixelLimit = kMaxPixels;
#endif

}  // namespace

bool SizeAllowed(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
           width * height <= kPixelLimit;
}

bool AllocateImage(Image& image, std::int64_t width, std::int64_t height) {
    if (!SizeAllowed(width, height)) {
        return false;
    }
    try {
        image.rgb.assign(static_cast<std::size_t>(width * height * 3), 0xFF);
    } catch (const std::bad_alloc&) {
        image = Image{};
        return false;
    }
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    return true;
}

}  // namespace picture::decode
