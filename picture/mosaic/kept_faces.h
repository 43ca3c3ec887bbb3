#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace picture::mosaic {

// Faces as they are drawn in their cells (BGR, `size` pixels square, rows one after another),
// kept from their one reading so that a face in several cells is not decoded again for each.
// There is room for as many faces as an allowance of memory holds, the first ones in member
// order; the others are read again where they are drawn.
class KeptFaces {
  public:
    KeptFaces() = default;
    KeptFaces(std::size_t count, int size, std::uint64_t allowanceBytes);

    int Size() const { return size_; }
    std::size_t FaceBytes() const { return std::size_t(size_) * std::size_t(size_) * 3; }
    // Where face `i` is to be kept, or null when there is no room for it.
    std::uint8_t* Room(std::size_t i) {
        return i < room_ ? pixels_.data() + i * FaceBytes() : nullptr;
    }
    // Marks face `i` as kept once its room is filled; from any thread, each face from one.
    void MarkKept(std::size_t i) { kept_[i] = 1; }
    // Face `i` as kept, or null when it was not.
    const std::uint8_t* Face(std::size_t i) const {
        return i < room_ && kept_[i] != 0 ? pixels_.data() + i * FaceBytes() : nullptr;
    }

  private:
    int size_ = 0;
    std::size_t room_ = 0;
    std::vector<std::uint8_t> pixels_;
    std::vector<std::uint8_t> kept_;  // one byte a face: set from several threads at once
};

// The memory a mosaic may keep faces in: a fixed amount, less where the image budget is small.
std::uint64_t KeptFacesAllowance();

}  // namespace picture::mosaic
