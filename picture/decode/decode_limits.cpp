#include "picture/decode/decode_limits.h"

#include <new>

namespace picture::decode {

bool SizeAllowed(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
           width * height <= kMaxPixels;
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
