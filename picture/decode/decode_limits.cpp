#include "picture/decode/decode_limits.h"

#include <cstdint>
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

struct Allowance {
    std::uint64_t bytes = UINT64_MAX;
    bool exceeded = false;
};
thread_local Allowance allowance;

}  // namespace

MemoryAllowance::MemoryAllowance(std::uint64_t bytes)
    : outer_bytes_(allowance.bytes), outer_exceeded_(allowance.exceeded) {
    allowance = {bytes, false};
}

MemoryAllowance::~MemoryAllowance() {
    allowance = {outer_bytes_, outer_exceeded_};
}

bool MemoryAllowance::Exceeded() const {
    return allowance.exceeded;
}

bool SizeAllowed(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
           width * height <= kPixelLimit;
}

bool AllocateImage(Image& image, std::int64_t width, std::int64_t height) {
    if (!SizeAllowed(width, height)) {
        return false;
    }
    if (static_cast<std::uint64_t>(width * height * 3) > allowance.bytes) {
        allowance.exceeded = true;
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
