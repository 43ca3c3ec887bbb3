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
    std::uint64_t fileBytes = 0;  // 0: unknown, no bomb is told
    bool exceeded = false;
};
thread_local Allowance allowance;

}  // namespace

MemoryAllowance::MemoryAllowance(std::uint64_t bytes, std::uint64_t fileBytes)
    : outer_bytes_(allowance.bytes),
      outer_file_bytes_(allowance.fileBytes),
      outer_exceeded_(allowance.exceeded) {
    allowance = {bytes, fileBytes, false};
}

MemoryAllowance::~MemoryAllowance() {
    allowance = {outer_bytes_, outer_file_bytes_, outer_exceeded_};
}

bool MemoryAllowance::Exceeded() const {
    return allowance.exceeded;
}

bool SizeAllowed(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0) {
        return false;
    }
    const std::int64_t pixels = width <= kMaxSide && height <= kMaxSide ? width * height : 0;
    const auto bytes = static_cast<std::uint64_t>(pixels) * 3;
    const bool bomb = allowance.fileBytes > 0 && pixels > kBombPixels &&
                      bytes / kBombRatio >= allowance.fileBytes;
    if (pixels == 0 || pixels > kPixelLimit || bomb || bytes > allowance.bytes) {
        allowance.exceeded = true;
        return false;
    }
    return true;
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
