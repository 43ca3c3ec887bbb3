#include "picture/mosaic/kept_faces.h"

#include <algorithm>

#include "picture/image_registry.h"

namespace picture::mosaic {

// 10,000 faces of 60 pixels, or 80,000 of 20, and never more than a quarter of the budget
// the decoded pictures share.
constexpr std::uint64_t kMostKeptBytes = std::uint64_t(128) << 20;

KeptFaces::KeptFaces(std::size_t count, int size, std::uint64_t allowanceBytes)
    : size_(std::max(size, 1)) {
    room_ = std::min<std::uint64_t>(count, allowanceBytes / FaceBytes());
    pixels_.resize(room_ * FaceBytes());
    kept_.assign(room_, 0);
}

std::uint64_t KeptFacesAllowance() {
    return std::min(kMostKeptBytes, ImageMemoryBudget() / 4);
}

}  // namespace picture::mosaic
