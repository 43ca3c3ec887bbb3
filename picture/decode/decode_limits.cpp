#include "picture/decode/decode_limits.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "picture/decode/memory_budget.h"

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

thread_local DecodeScope::State current;

// a + b, or the largest value when that would wrap.
std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

}  // namespace

DecodeScope::DecodeScope(MemoryBudget* budget, std::uint64_t fileBytes) : outer_(current) {
    current = State{budget, fileBytes};
}

DecodeScope::~DecodeScope() {
    if (current.budget != nullptr) {
        current.budget->Release(current.reserved);
    }
    current = outer_;
}

bool DecodeScope::Exceeded() const {
    return current.exceeded;
}

bool DecodeScope::BudgetHeld() const {
    return current.exceeded && current.budgetHeld;
}

std::uint64_t DecodeScope::Keep(bool kept, std::uint64_t most) {
    const std::uint64_t picture = std::min({current.pictureBytes, current.reserved, most});
    if (current.budget != nullptr) {
        current.budget->Release(current.reserved - picture);
        if (kept) {
            current.budget->Keep(picture);
        }
    }
    current.reserved = 0;
    current.pictureBytes = 0;
    return picture;
}

bool SizeAllowed(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0) {
        return false;
    }
    const std::int64_t pixels = width <= kMaxSide && height <= kMaxSide ? width * height : 0;
    const auto bytes = static_cast<std::uint64_t>(pixels) * 3;
    const bool bomb =
        current.fileBytes > 0 && pixels > kBombPixels && bytes / kBombRatio >= current.fileBytes;
    const bool pastBudget = current.budget != nullptr && bytes > current.budget->Limit();
    if (pixels == 0 || pixels > kPixelLimit || bomb || pastBudget) {
        current.exceeded = true;
        current.budgetHeld = false;
        return false;
    }
    return true;
}

bool ReserveDecoding(std::int64_t width, std::int64_t height, std::uint64_t workBytes) {
    if (!SizeAllowed(width, height)) {
        return false;
    }
    const auto picture = static_cast<std::uint64_t>(width * height) * 3;
    MemoryBudget* budget = current.budget;
    if (budget != nullptr) {
        // The earlier reservation goes first: a thread holding one must not wait for more.
        budget->Release(current.reserved);
        current.reserved = 0;
        const std::uint64_t total = SaturatingAdd(picture, workBytes);
        if (!budget->Reserve(total)) {
            current.pictureBytes = 0;
            current.exceeded = true;
            current.budgetHeld = total <= budget->Limit();
            return false;
        }
        current.reserved = total;
    }
    current.pictureBytes = picture;
    return true;
}

bool AllocateImage(Image& image, std::int64_t width, std::int64_t height, std::uint64_t workBytes) {
    if (!SizeAllowed(width, height)) {
        return false;
    }
    const auto picture = static_cast<std::uint64_t>(width * height) * 3;
    const bool reserved = current.pictureBytes == picture &&
                          (current.budget == nullptr || current.reserved >= picture);
    if (!reserved && !ReserveDecoding(width, height, workBytes)) {
        return false;
    }
    try {
        image.rgb.assign(static_cast<std::size_t>(picture), 0xFF);
    } catch (const std::bad_alloc&) {
        image = Image{};
        return false;
    }
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    return true;
}

}  // namespace picture::decode
