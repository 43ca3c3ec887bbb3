#pragma once

#include <cstdint>
#include <new>

#include "picture/image.h"

namespace picture::decode {

// A picture wider or higher than this, or larger in area, is refused before anything is
// allocated for it: no avatar comes near, and a lying header must not cost gigabytes. Fuzzing
// builds use a far smaller area limit (decode_limits.cpp).
inline constexpr std::int64_t kMaxSide = 32767;
inline constexpr std::int64_t kMaxPixels = 64'000'000;
// A decompression bomb: a picture over this many pixels that decodes to kBombRatio times its
// file's bytes or more. Real avatars are a few hundred pixels a side; a 35-byte GIF can claim
// 8000 x 8000 and would otherwise hold 192 MB for the whole run.
inline constexpr std::int64_t kBombPixels = 16'000'000;
inline constexpr std::uint64_t kBombRatio = 1000;

// Whether a width x height picture may be decoded: within the size limits, no bomb and within
// the calling thread's MemoryAllowance. A size refused for being too large marks the
// allowance exceeded.
bool SizeAllowed(std::int64_t width, std::int64_t height);

// Sizes `image` to width x height, every pixel white. False when SizeAllowed refuses the size
// or the memory cannot be had.
bool AllocateImage(Image& image, std::int64_t width, std::int64_t height);

// The decoded bytes one picture may take on this thread while the allowance lives: the image
// registry sets it to what its memory budget has left around each decoding, so that a picture
// past the budget is refused by its header's size, before its pixels are allocated; and the
// size of the file being decoded, so that a bomb is told (0: not known). Unlimited outside such
// a scope.
class MemoryAllowance {
  public:
    explicit MemoryAllowance(std::uint64_t bytes, std::uint64_t fileBytes = 0);
    ~MemoryAllowance();
    MemoryAllowance(const MemoryAllowance&) = delete;
    MemoryAllowance& operator=(const MemoryAllowance&) = delete;

    // Whether a picture was refused as too large: past the size limits, a bomb, or past this
    // allowance.
    bool Exceeded() const;

  private:
    std::uint64_t outer_bytes_;
    std::uint64_t outer_file_bytes_;
    bool outer_exceeded_;
};

// Runs `decode` into `image`; a failure, out of memory included, leaves `image` empty.
template <typename Decode>
bool DecodeOrEmpty(Image& image, Decode&& decode) {
    image = Image{};
    bool ok = false;
    try {
        ok = decode();
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) {
        image = Image{};
    }
    return ok;
}

// One channel of a pixel with the given opacity, composed over white.
constexpr std::uint8_t OverWhite(std::uint8_t channel, std::uint8_t alpha) {
    return static_cast<std::uint8_t>((channel * alpha + 255 * (255 - alpha) + 127) / 255);
}

}  // namespace picture::decode
