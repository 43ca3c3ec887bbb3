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

class MemoryBudget;

// Whether a width x height picture may be decoded: within the size limits, no bomb, and its
// own bytes within the limit of the calling thread's DecodeScope's budget. A size refused for
// being too large marks the scope exceeded.
bool SizeAllowed(std::int64_t width, std::int64_t height);

// Reserves, from the budget of the calling thread's DecodeScope, the bytes of a width x height
// picture and `workBytes` more: what the decoder and its library will allocate besides (rows
// kept for interlaced passes, alpha planes, whole-picture buffers of the library). Waits while
// other decodings hold what it needs. Called once the header tells the sizes and before
// anything is allocated for them; a later call replaces the reservation. False when the size
// is refused or the budget cannot hold it, which marks the scope exceeded.
bool ReserveDecoding(std::int64_t width, std::int64_t height, std::uint64_t workBytes);

// Sizes `image` to width x height, every pixel white, reserving it with `workBytes` more first
// unless ReserveDecoding has already reserved this size. False when the size is refused, the
// budget cannot hold it or the memory cannot be had.
bool AllocateImage(Image& image, std::int64_t width, std::int64_t height,
                   std::uint64_t workBytes = 0);

// The decoding of one picture on this thread: the budget its reservations come from (none:
// unlimited) and the size of the file being decoded, so that a bomb is told (0: not known).
// What it reserved is given back when it ends, but for the picture's own bytes once Keep has
// taken them.
class DecodeScope {
  public:
    explicit DecodeScope(MemoryBudget* budget, std::uint64_t fileBytes = 0);
    ~DecodeScope();
    DecodeScope(const DecodeScope&) = delete;
    DecodeScope& operator=(const DecodeScope&) = delete;

    // Whether a picture was refused as too large: past the size limits, a bomb, or past the
    // budget.
    bool Exceeded() const;
    // Whether it was refused only because the pictures kept in the budget left too little: it
    // would have fitted the budget alone.
    bool BudgetHeld() const;
    // Gives back the work bytes and leaves the picture's own reserved, kept (`kept`) or passing,
    // to be given back by whoever holds the picture, at most `most` of them (a picture made
    // smaller since it was reserved). Returns the bytes left reserved.
    std::uint64_t Keep(bool kept, std::uint64_t most = UINT64_MAX);

    // What the thread's innermost scope knows; the scope keeps its outer one's meanwhile.
    struct State {
        MemoryBudget* budget = nullptr;
        std::uint64_t fileBytes = 0;  // 0: unknown, no bomb is told
        bool exceeded = false;
        bool budgetHeld = false;         // exceeded only for the kept pictures
        std::uint64_t reserved = 0;      // passing bytes reserved in the budget
        std::uint64_t pictureBytes = 0;  // of which the picture's own
    };

  private:
    State outer_;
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
